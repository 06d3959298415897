#pragma once

#include "database/ZTSqlStatement.h"
#include "database/ZTSqlTableShape.h"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

/**
    The typed declaration of one table: its shape (name, columns, constraints) and, per column,
    how a record's value is bound into a statement and read back from a result row.

    A column maps either straight to a record field (integers, booleans, floats, 64-bit integers,
    UTF-8 text) or to a getter and setter pair that converts between the field and its stored
    form; those accessors are the only place where such conversions happen. Column lists of
    every SELECT and INSERT follow the declared order, and the key (the first column) is never
    written by an insert: SQLite assigns it.

    The SQL texts are built once from the declaration; values always travel as bound parameters.
*/
template <typename Record>
class ZTSqlTable
{
public:
    using Binder = std::function<void (ZTSqlStatement&, int parameter, const Record&)>;
    using Reader = std::function<void (const ZTSqlStatement&, int column, Record&)>;

    struct Column
    {
        ZTSqlTableShape::Column shape;
        Binder bind;
        Reader read;

        Column key() &&                               { shape.primaryKey = true; return std::move (*this); }
        Column unique() &&                            { shape.unique = true; return std::move (*this); }
        Column withDefault (std::string sqlValue) &&  { shape.defaultValue = std::move (sqlValue); return std::move (*this); }
    };

    /** A column that maps straight to a field of type int, bool, float, double, long long or
        std::string. Booleans are written as 1 or 0 and read as true for any non-zero value;
        floats are widened to doubles and narrowed back. */
    template <typename Field>
    static Column field (std::string name, Field Record::* member)
    {
        return { columnShape (std::move (name), sqlTypeOf<Field>()),
                 [member] (ZTSqlStatement& s, int p, const Record& r) { bindValue (s, p, r.*member); },
                 [member] (const ZTSqlStatement& s, int c, Record& r) { readValue (s, c, r.*member); } };
    }

    /** A column whose stored value (long long or std::string) comes from `getter (record)` and
        goes back through `setter (record, stored)`. */
    template <typename Stored, typename Getter, typename Setter>
    static Column accessors (std::string name, Getter getter, Setter setter)
    {
        return { columnShape (std::move (name), sqlTypeOf<Stored>()),
                 [getter] (ZTSqlStatement& s, int p, const Record& r) { bindValue (s, p, Stored (getter (r))); },
                 [setter] (const ZTSqlStatement& s, int c, Record& r)
                 {
                     Stored stored {};
                     readValue (s, c, stored);
                     setter (r, std::move (stored));
                 } };
    }

    ZTSqlTable (std::string name, std::vector<Column> tableColumns)
        : columns (std::move (tableColumns)), shape (std::move (name), shapesOf (columns))
    {
        const auto& table = ZTSqlTableShape::quote (shape.getName());
        const auto& key = ZTSqlTableShape::quote (shape.getKeyColumn().name);

        selectPrefix = "SELECT " + shape.getColumnList (true) + " FROM " + table;

        std::string placeholders, assignments;

        for (size_t i = 1; i < columns.size(); ++i)
        {
            placeholders += (i > 1 ? ", ?" : "?");
            assignments += (i > 1 ? ", " : "") + ZTSqlTableShape::quote (columns[i].shape.name) + " = ?";
        }

        insertSql = "INSERT INTO " + table + " (" + shape.getColumnList (false) + ") VALUES (" + placeholders + ")";
        updateSql = "UPDATE " + table + " SET " + assignments + " WHERE " + key + " = ?";
        deleteByKeySql = "DELETE FROM " + table + " WHERE " + key + " = ?";
        selectByKeySql = selectPrefix + " WHERE " + key + " = ?";
    }

    const ZTSqlTableShape& getShape() const noexcept  { return shape; }
    const std::string& getName() const noexcept       { return shape.getName(); }

    /** "SELECT <every column> FROM "table"" followed by a space and the fixed tail (WHERE,
        ORDER BY, LIMIT), when one is given. */
    std::string getSelectSql (const std::string& tail = {}) const
    {
        return tail.empty() ? selectPrefix : selectPrefix + " " + tail;
    }

    const std::string& getSelectByKeySql() const noexcept  { return selectByKeySql; }
    const std::string& getInsertSql() const noexcept       { return insertSql; }
    const std::string& getUpdateSql() const noexcept       { return updateSql; }
    const std::string& getDeleteByKeySql() const noexcept  { return deleteByKeySql; }

    /** A record filled from the current result row of a SELECT made by `getSelectSql`. */
    Record readRow (const ZTSqlStatement& statement) const
    {
        Record record;

        for (size_t i = 0; i < columns.size(); ++i)
            columns[i].read (statement, (int) i, record);

        return record;
    }

    /** Binds every column but the key to parameters 1 ... n-1 (the insert's values). */
    void bindValues (ZTSqlStatement& statement, const Record& record) const
    {
        for (size_t i = 1; i < columns.size(); ++i)
            columns[i].bind (statement, (int) i, record);
    }

    /** Binds the update's values and then the key as its last parameter. */
    void bindValuesAndKey (ZTSqlStatement& statement, const Record& record) const
    {
        bindValues (statement, record);
        columns.front().bind (statement, (int) columns.size(), record);
    }

private:
    static ZTSqlTableShape::Column columnShape (std::string name, ZTSqlTableShape::Type type)
    {
        ZTSqlTableShape::Column shape;
        shape.name = std::move (name);
        shape.type = type;
        return shape;
    }

    template <typename T>
    static constexpr ZTSqlTableShape::Type sqlTypeOf()
    {
        if constexpr (std::is_same_v<T, std::string>)
            return ZTSqlTableShape::Type::text;
        else if constexpr (std::is_floating_point_v<T>)
            return ZTSqlTableShape::Type::real;
        else
            return ZTSqlTableShape::Type::integer;
    }

    static void bindValue (ZTSqlStatement& s, int p, bool v)                 { s.bind (p, v ? 1 : 0); }
    static void bindValue (ZTSqlStatement& s, int p, int v)                  { s.bind (p, v); }
    static void bindValue (ZTSqlStatement& s, int p, long long v)            { s.bind (p, v); }
    static void bindValue (ZTSqlStatement& s, int p, float v)                { s.bind (p, (double) v); }
    static void bindValue (ZTSqlStatement& s, int p, double v)               { s.bind (p, v); }
    static void bindValue (ZTSqlStatement& s, int p, const std::string& v)   { s.bind (p, v); }

    static void readValue (const ZTSqlStatement& s, int c, bool& v)          { v = s.getInt64 (c) != 0; }
    static void readValue (const ZTSqlStatement& s, int c, int& v)           { v = s.getInt (c); }
    static void readValue (const ZTSqlStatement& s, int c, long long& v)     { v = s.getInt64 (c); }
    static void readValue (const ZTSqlStatement& s, int c, float& v)         { v = (float) s.getDouble (c); }
    static void readValue (const ZTSqlStatement& s, int c, double& v)        { v = s.getDouble (c); }
    static void readValue (const ZTSqlStatement& s, int c, std::string& v)   { v = s.getText (c); }

    static std::vector<ZTSqlTableShape::Column> shapesOf (const std::vector<Column>& cs)
    {
        std::vector<ZTSqlTableShape::Column> shapes;

        for (auto& c : cs)
            shapes.push_back (c.shape);

        return shapes;
    }

    std::vector<Column> columns;
    ZTSqlTableShape shape;
    std::string selectPrefix, selectByKeySql, insertSql, updateSql, deleteByKeySql;
};
