/*
 * Builds the SQL text that describes a table from its column records: getCreateStatement joins the
 * columns' definitions, getColumnList joins their names, and both pass identifiers through quote.
 */
#include "database/ZTSqlTableShape.h"

#include <cassert>

std::string ZTSqlTableShape::Column::getDefinition() const
{
    auto definition = quote (name) + " " + getTypeName (type);

    if (primaryKey)
        definition += " PRIMARY KEY AUTOINCREMENT";

    if (unique)
        definition += " UNIQUE";

    if (hasDefault())
        definition += " DEFAULT (" + defaultValue + ")";

    if (notNull)
        definition += " NOT NULL";

    return definition;
}

ZTSqlTableShape::ZTSqlTableShape (std::string tableName, std::vector<Column> tableColumns)
    : name (std::move (tableName)), columns (std::move (tableColumns))
{
    // getKeyColumn returns the front column and getColumnList (false) leaves out index 0, so both
    // rely on the key being first.
    assert (! columns.empty() && columns.front().primaryKey);
}

std::string ZTSqlTableShape::getCreateStatement (const std::string& tableName) const
{
    std::string statement = "CREATE TABLE " + quote (tableName) + " (";

    for (size_t i = 0; i < columns.size(); ++i)
        statement += (i > 0 ? ", " : "") + columns[i].getDefinition();

    return statement + ")";
}

std::string ZTSqlTableShape::getColumnList (bool includeKey) const
{
    std::string list;

    // Without the key the loop starts at 1, so the separator depends on the list being empty, not
    // on i.
    for (size_t i = includeKey ? 0 : 1; i < columns.size(); ++i)
        list += (list.empty() ? "" : ", ") + quote (columns[i].name);

    return list;
}

std::string ZTSqlTableShape::quote (const std::string& identifier)
{
    std::string quoted = "\"";

    for (auto c : identifier)
    {
        quoted += c;

        // Doubling keeps the identifier one token: a"b is written as "a""b".
        if (c == '"')
            quoted += '"';
    }

    return quoted + "\"";
}

const char* ZTSqlTableShape::getTypeName (Type type) noexcept
{
    switch (type)
    {
        case Type::integer: return "INTEGER";
        case Type::text:    return "TEXT";
        case Type::real:    return "REAL";
    }

    return "INTEGER";
}
