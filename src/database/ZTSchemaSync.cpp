/*
 * Compares a stored SQLite table with its declaration and picks one way to make them match: leave
 * it, append columns, copy the rows into a fresh table or start again empty. The choice rests on
 * the stored columns matched by name. A copy is built under a spare name and takes over the real
 * one after the old table is dropped. No state is kept between calls, and a change may take
 * several statements, so it is all or nothing only inside the caller's transaction.
 */
#include "database/ZTSchemaSync.h"

#include "database/ZTSqlError.h"

#include <algorithm>

namespace
{
    // SQLite matches table and column names without regard to the case of A to Z.
    bool sameSqlName (const std::string& a, const std::string& b)
    {
        // The sizes are compared first because this form of std::equal reads as many characters
        // from b as a has. "URL" and "url" match, since U folds to u; bytes outside A to Z must be
        // identical.
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                           {
                               auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? char (c - 'A' + 'a') : c; };
                               return lower (x) == lower (y);
                           });
    }

    std::string joinQuoted (const std::vector<std::string>& names)
    {
        std::string list;

        // An empty input gives an empty text, which is not a valid column list, so the caller has
        // to check for it before building SQL.
        for (auto& n : names)
            list += (list.empty() ? "" : ", ") + ZTSqlTableShape::quote (n);

        return list;
    }
}

ZTSchemaSync::Outcome ZTSchemaSync::syncTable (ZTSqlConnection& connection, const ZTSqlTableShape& declared)
{
    if (! tableExists (connection, declared.getName()))
    {
        connection.execute (declared.getCreateStatement());
        return Outcome::newTableCreated;
    }

    const auto stored = readStoredColumns (connection, declared.getName());

    std::vector<const ZTSqlTableShape::Column*> missing;
    std::vector<std::string> shared;
    bool anyDiffers = false;

    for (auto& column : declared.getColumns())
    {
        // A stored "Name" satisfies a declared "name". The declared spelling goes into the shared
        // list, and SQLite still finds the stored column by it.
        auto match = std::find_if (stored.begin(), stored.end(), [&] (auto& s) { return sameSqlName (s.name, column.name); });

        if (match == stored.end())
        {
            missing.push_back (&column);
            continue;
        }

        shared.push_back (column.name);
        anyDiffers = anyDiffers || ! isEqual (*match, column);
    }

    // Each shared name stands for one stored column, so any surplus is undeclared: 5 stored and 4
    // shared means one column has to go.
    const bool hasFurtherColumns = stored.size() > shared.size();
    const bool anyMissingIsRequired = std::any_of (missing.begin(), missing.end(),
                                                   [] (auto* c) { return c->notNull && ! c->hasDefault(); });

    // Checked before anything else because existing rows would have no value for such a column, so
    // no copy could keep them.
    if (anyMissingIsRequired)
    {
        recreateEmpty (connection, declared);
        return Outcome::droppedAndRecreated;
    }

    if (anyDiffers)
    {
        try
        {
            // The savepoint lets a failed copy be undone, including the half-filled spare table,
            // without ending the transaction the caller holds.
            connection.execute ("SAVEPOINT carry_rows");
            copyIntoDeclaredShape (connection, declared, shared);
            connection.execute ("RELEASE carry_rows");
        }
        catch (const ZTSqlError&)
        {
            // The stored values break a declared constraint: the table cannot keep them.
            connection.execute ("ROLLBACK TO carry_rows");
            // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE removes it, so
            // that it does not stay nested in the caller's transaction.
            connection.execute ("RELEASE carry_rows");
            recreateEmpty (connection, declared);
        }

        return Outcome::droppedAndRecreated;
    }

    if (missing.empty() && ! hasFurtherColumns)
        return Outcome::alreadyInSync;

    // The copy also covers missing columns: they are left out of its INSERT, so SQLite fills in
    // their default or NULL. No separate ALTER TABLE is needed.
    if (hasFurtherColumns)
    {
        copyIntoDeclaredShape (connection, declared, shared);
        return missing.empty() ? Outcome::oldColumnsRemoved : Outcome::newColumnsAddedAndOldColumnsRemoved;
    }

    // Added columns land at the end of the stored table, so its order may differ from the declared
    // one. The comparison above goes by name and is not affected.
    for (auto* column : missing)
        connection.execute ("ALTER TABLE " + ZTSqlTableShape::quote (declared.getName())
                            + " ADD COLUMN " + column->getDefinition());

    return Outcome::newColumnsAdded;
}

const char* ZTSchemaSync::describe (Outcome outcome) noexcept
{
    switch (outcome)
    {
        case Outcome::newTableCreated:                       return "new table created";
        case Outcome::alreadyInSync:                         return "already in sync";
        case Outcome::oldColumnsRemoved:                     return "old columns removed";
        case Outcome::newColumnsAdded:                       return "new columns added";
        case Outcome::newColumnsAddedAndOldColumnsRemoved:   return "new columns added and old columns removed";
        case Outcome::droppedAndRecreated:                   return "dropped and recreated";
    }

    // Reached only by a value that is none of the enumerators.
    return "";
}

bool ZTSchemaSync::tableExists (ZTSqlConnection& connection, const std::string& name)
{
    auto query = connection.prepare ("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    query.bind (1, name);
    return query.step() && query.getInt (0) > 0;
}

std::string ZTSchemaSync::findFreeBackupName (ZTSqlConnection& connection, const std::string& tableName)
{
    // Tables, indexes and views share one name space.
    auto isTaken = [&] (const std::string& candidate)
    {
        auto query = connection.prepare ("SELECT count(*) FROM sqlite_master WHERE name = ? COLLATE NOCASE");
        query.bind (1, candidate);
        return query.step() && query.getInt (0) > 0;
    };

    auto candidate = tableName + "_backup";

    // The number is tried after the plain name: with presets_backup and presets_backup1 taken, the
    // result is presets_backup2.
    for (int number = 1; isTaken (candidate); ++number)
        candidate = tableName + "_backup" + std::to_string (number);

    return candidate;
}

std::vector<ZTSchemaSync::StoredColumn> ZTSchemaSync::readStoredColumns (ZTSqlConnection& connection,
                                                                         const std::string& tableName)
{
    auto query = connection.prepare ("SELECT name, \"notnull\", dflt_value IS NOT NULL, pk FROM pragma_table_info(?)");
    query.bind (1, tableName);

    std::vector<StoredColumn> columns;

    while (query.step())
        columns.push_back ({ query.getText (0), query.getInt (1) != 0, query.getInt (2) != 0, query.getInt (3) });

    return columns;
}

bool ZTSchemaSync::isEqual (const StoredColumn& stored, const ZTSqlTableShape::Column& declared)
{
    // Only membership in the key is compared, so key positions 1 and 2 count alike. A changed
    // type, default value or UNIQUE does not show up here.
    return stored.notNull == declared.notNull
        && stored.hasDefault == declared.hasDefault()
        && (stored.primaryKeyPosition > 0) == declared.primaryKey;
}

void ZTSchemaSync::recreateEmpty (ZTSqlConnection& connection, const ZTSqlTableShape& declared)
{
    // Dropping the table also removes its rows, its indexes and its AUTOINCREMENT counter.
    connection.execute ("DROP TABLE " + ZTSqlTableShape::quote (declared.getName()));
    connection.execute (declared.getCreateStatement());
}

void ZTSchemaSync::copyIntoDeclaredShape (ZTSqlConnection& connection, const ZTSqlTableShape& declared,
                                          const std::vector<std::string>& sharedColumns)
{
    const auto& name = declared.getName();
    const auto backupName = findFreeBackupName (connection, name);
    const auto columns = joinQuoted (sharedColumns);
    // Read before the drop, because SQLite deletes the counter's row together with the table.
    const auto sequence = readSequence (connection, name);

    connection.execute (declared.getCreateStatement (backupName));

    // The same list names targets and sources, so values pair up by name whatever the stored
    // order. With no shared column the new table stays empty.
    if (! sharedColumns.empty())
        connection.execute ("INSERT INTO " + ZTSqlTableShape::quote (backupName) + " (" + columns + ") SELECT "
                            + columns + " FROM " + ZTSqlTableShape::quote (name));

    connection.execute ("DROP TABLE " + ZTSqlTableShape::quote (name));
    connection.execute ("ALTER TABLE " + ZTSqlTableShape::quote (backupName) + " RENAME TO " + ZTSqlTableShape::quote (name));
    keepSequenceAtLeast (connection, name, sequence);
}

long long ZTSchemaSync::readSequence (ZTSqlConnection& connection, const std::string& tableName)
{
    // SQLite creates sqlite_sequence with the first AUTOINCREMENT table; before that, preparing
    // the query below would fail.
    if (! tableExists (connection, "sqlite_sequence"))
        return 0;

    auto query = connection.prepare ("SELECT seq FROM sqlite_sequence WHERE name = ?");
    query.bind (1, tableName);
    return query.step() ? query.getInt64 (0) : 0;
}

void ZTSchemaSync::keepSequenceAtLeast (ZTSqlConnection& connection, const std::string& tableName, long long sequence)
{
    // If keys up to 50 were used but the highest surviving row is 40, the copy leaves the counter
    // at 40. Raising it to 50 makes the next key 51.
    if (sequence <= 0 || readSequence (connection, tableName) >= sequence)
        return;

    auto update = connection.prepare ("UPDATE sqlite_sequence SET seq = ? WHERE name = ?");
    update.bind (1, sequence);
    update.bind (2, tableName);
    update.run();

    // A copy without rows may leave no counter row to update, so one is inserted. The count
    // belongs to the latest change, so it must be read straight after the update.
    if (connection.getChangeCount() == 0)
    {
        auto insert = connection.prepare ("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
        insert.bind (1, tableName);
        insert.bind (2, sequence);
        insert.run();
    }
}
