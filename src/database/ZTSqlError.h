#pragma once

#include <string>
#include <system_error>

/**
    The one error the SQL layer raises. It is a standard system error so that every query can
    catch the database layer's failures with one handler; its text is SQLite's own message for
    the failing call ("no such table: presets", "UNIQUE constraint failed: ...") or one of the
    layer's own texts such as "Not found" for a look-up by key that finds no row.
*/
class ZTSqlError : public std::system_error
{
public:
    /** An error with SQLite's result code and message. */
    ZTSqlError (int sqliteResultCode, std::string message);

    /** An error of the layer itself (no SQLite result code). */
    explicit ZTSqlError (std::string message);

    /** The message alone, without the category text a plain system error appends. */
    const char* what() const noexcept override  { return text.c_str(); }

    /** SQLite's result code, or 0 for the layer's own errors. */
    int getResultCode() const noexcept          { return code().value(); }

    static constexpr const char* notFoundText = "Not found";

private:
    std::string text;
};
