/*
 * Builds the SQL layer's exception from an SQLite result code and a message, with an error
 * category that turns codes into text.
 */
#include "database/ZTSqlError.h"

#include <sqlite3.h>

namespace
{
    class SqliteErrorCategory final : public std::error_category
    {
    public:
        const char* name() const noexcept override  { return "sqlite"; }

        std::string message (int resultCode) const override
        {
            // Code 0 is SQLite's success code, so its standard text would mislead here.
            return resultCode == 0 ? std::string ("database layer error")
                                   : std::string (sqlite3_errstr (resultCode));
        }
    };

    const std::error_category& sqliteErrorCategory()
    {
        // Error categories compare by address, so all errors must share this one instance.
        static const SqliteErrorCategory category;
        return category;
    }
}

ZTSqlError::ZTSqlError (int sqliteResultCode, std::string message)
    : std::system_error (std::error_code (sqliteResultCode, sqliteErrorCategory())),
      text (std::move (message))
{
}

ZTSqlError::ZTSqlError (std::string message)
    : ZTSqlError (0, std::move (message))
{
}
