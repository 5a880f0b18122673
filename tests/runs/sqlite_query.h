/*
 * Runs SQL on a database file opened read-only and gives the rows back as text, one line per row
 * with columns joined by "|", so tests can compare results as strings.
 */
#pragma once

#include <sqlite3.h>

#include <string>

// Plain SQLite on the file, as any other tool would open it.
inline std::string query(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 60000);
    std::string out;
    char* error = nullptr;
    const int rc = sqlite3_exec(
        db, sql.c_str(),
        [](void* text, int n, char** values, char**) {
            auto& s = *static_cast<std::string*>(text);
            for (int i = 0; i < n; ++i)
                s += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
            s += "\n";
            return 0;
        },
        &out, &error);
    // An error replaces rows already gathered, so callers never see a partial result.
    if (rc != SQLITE_OK)
        out = "error: " + std::string(error ? error : "?");
    sqlite3_free(error);
    sqlite3_close(db);
    return out;
}
