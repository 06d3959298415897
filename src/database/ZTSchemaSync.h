#pragma once

#include "database/ZTSqlConnection.h"
#include "database/ZTSqlTableShape.h"

#include <string>
#include <vector>

/**
    Brings one stored table in line with its declared shape, keeping its rows wherever the
    declared columns allow it.

    Columns are matched by name; a stored column equals its declaration when it agrees in
    NOT NULL, in whether a default is declared (not the value) and in its position in the primary
    key. The declared type is not compared. What happens, by what the stored table holds:

    - no such table: it is created (newTableCreated);
    - every declared column, equal, nothing more: nothing is touched (alreadyInSync);
    - further columns: the rows are copied into the declared shape (oldColumnsRemoved);
    - declared columns missing that are nullable or have a default: they are appended with
      ALTER TABLE ... ADD COLUMN (newColumnsAdded), or, with further columns as well, the rows
      are copied and the new columns take their defaults (newColumnsAddedAndOldColumnsRemoved);
    - a missing NOT NULL column without default: the table is dropped and created empty; a
      shared column that differs: the shared columns are carried over by the copy, or, when the
      stored values break the declared constraints, the table comes back empty
      (droppedAndRecreated both).

    The copy creates the declared table under the name followed by "_backup" (then "_backup1",
    "_backup2", ... when the name is taken), copies the shared columns of every row with their
    keys, drops the stored table and renames the copy. The table's AUTOINCREMENT counter is kept,
    so keys that were used once are never handed out again.

    Runs on a connection that its caller holds; the caller wraps a whole synchronisation in one
    transaction. Failures raise `ZTSqlError`.
*/
class ZTSchemaSync
{
public:
    enum class Outcome
    {
        newTableCreated,
        alreadyInSync,
        oldColumnsRemoved,
        newColumnsAdded,
        newColumnsAddedAndOldColumnsRemoved,
        droppedAndRecreated
    };

    static Outcome syncTable (ZTSqlConnection& connection, const ZTSqlTableShape& declared);

    static const char* describe (Outcome outcome) noexcept;

    /** The name followed by "_backup", or by "_backup" and the first number that makes it free. */
    static std::string findFreeBackupName (ZTSqlConnection& connection, const std::string& tableName);

private:
    struct StoredColumn
    {
        std::string name;
        bool notNull = false;
        bool hasDefault = false;
        int primaryKeyPosition = 0;
    };

    static bool tableExists (ZTSqlConnection&, const std::string& name);
    static std::vector<StoredColumn> readStoredColumns (ZTSqlConnection&, const std::string& tableName);
    static bool isEqual (const StoredColumn&, const ZTSqlTableShape::Column&);
    static void recreateEmpty (ZTSqlConnection&, const ZTSqlTableShape&);
    static void copyIntoDeclaredShape (ZTSqlConnection&, const ZTSqlTableShape&, const std::vector<std::string>& sharedColumns);
    static long long readSequence (ZTSqlConnection&, const std::string& tableName);
    static void keepSequenceAtLeast (ZTSqlConnection&, const std::string& tableName, long long sequence);
};
