// What the tests of DAISY Online libraries in the running program share: the log-on of a
// library stored in books2.db as the program's own table holds it.
#pragma once

#include "tests/e2e/cVocamorProcess.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace daisy_library_steps {

// The program's schema of the library table, so that its own start finds it in place.
inline const char kLibrariesTable[] =
    "CREATE TABLE IF NOT EXISTS [inet_libraries] ([server_address] TEXT NOT NULL ON CONFLICT "
    "REPLACE, [service_type] INTEGER, [issued_type] INTEGER, [server_name] TEXT, "
    "[user_name] TEXT NOT NULL, [password] TEXT NOT NULL, "
    "CONSTRAINT [] PRIMARY KEY ([server_address]));";

// The stored form of a library address: ASCII letters in lower case, no trailing separator.
inline std::string storedAddress(std::string url)
{
  std::transform(url.begin(), url.end(), url.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Stores the log-on of the library at `serviceUrl` (the program must not run meanwhile).
inline bool storeLibraryLogOn(cVocamorProcess& vocamor, const std::string& serviceUrl, const std::string& title,
                              const std::string& password)
{
  return vocamor.runSql(std::string(kLibrariesTable) + "INSERT INTO [inet_libraries] VALUES ('" +
                        storedAddress(serviceUrl) + "', 1, 1, '" + title + "', 'reader', '" + password + "');");
}

}  // namespace daisy_library_steps
