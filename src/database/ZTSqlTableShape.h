#pragma once

#include <string>
#include <vector>

/**
    What a table looks like in SQL: its name and its columns with their types and constraints,
    independent of the record type that fills it. It writes the table's creation statement and
    column lists, and it is what the schema synchronisation compares a stored table with.

    The creation statement names the table and every column in double quotes and declares each
    column as name, type, then PRIMARY KEY AUTOINCREMENT, UNIQUE, DEFAULT (value) and NOT NULL, in
    that order, columns separated by ", ". Existing database files hold this text, so its form
    must not change.
*/
class ZTSqlTableShape
{
public:
    enum class Type { integer, text, real };

    struct Column
    {
        std::string name;
        Type type = Type::integer;
        bool primaryKey = false;     // INTEGER PRIMARY KEY AUTOINCREMENT: SQLite assigns the key
        bool unique = false;
        std::string defaultValue;    // the default's SQL literal; empty when there is none
        bool notNull = true;

        bool hasDefault() const noexcept  { return ! defaultValue.empty(); }

        /** "name" TYPE [PRIMARY KEY AUTOINCREMENT] [UNIQUE] [DEFAULT (v)] [NOT NULL] */
        std::string getDefinition() const;
    };

    ZTSqlTableShape (std::string tableName, std::vector<Column> tableColumns);

    const std::string& getName() const noexcept             { return name; }
    const std::vector<Column>& getColumns() const noexcept  { return columns; }

    /** The first column, which is the key of every table of this layer. */
    const Column& getKeyColumn() const                      { return columns.front(); }

    /** CREATE TABLE "tableName" (...), under another name when the migration builds a copy. */
    std::string getCreateStatement (const std::string& tableName) const;
    std::string getCreateStatement() const                  { return getCreateStatement (name); }

    /** The quoted column names joined by ", ", with or without the key column. */
    std::string getColumnList (bool includeKey) const;

    /** The name in double quotes, with any double quote inside it doubled. */
    static std::string quote (const std::string& identifier);

    static const char* getTypeName (Type type) noexcept;

private:
    std::string name;
    std::vector<Column> columns;
};
