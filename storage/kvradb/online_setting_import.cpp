// The import of DAISY Online library servers from "OnlineSetting.ini".
#include "storage/kvradb/cCompexDbWrapper.h"

#include "app/log/sdlog.h"
#include "app/text/cp1251_convert.h"
#include "app/text/speakable_cp1251.h"
#include "app/text/text_format.h"
#include "app/win32any/io_path.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/win32any/path_utils.h"

// The file is Windows-1251; its bytes are taken as they stand.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <string>

namespace {

const char* const kFunction = "cCompexDbWrapper::append_online_setting";
const char* const kSection = "OnlineServiceSetting";
// A device holds a handful of libraries; a larger count in the file is a mistake, and the
// loop must not run for billions of keys.
constexpr long kMaxLibraries = 100;

// The key of library `index`: the name itself for the first, "<name>_<index>" after it.
std::string numberedKey(const char* key, long index) {
  return index == 0 ? std::string(key) : string_printf("%s_%ld", key, index);
}

}  // namespace

bool cCompexDbWrapper::append_online_setting(const std::string& iniPath, bool quiet) {
  std::string hostPath;
  if (!io_host_path(iniPath, hostPath))
    return false;
  CSimpleIniA ini(false, false, false);
  if (ini.LoadFile(hostPath.c_str()) < 0)
    return false;

  long total = ini.GetLongValue("Common", "ONLINE_SERVICE_SETTING_TOTAL", 0);
  if (total > kMaxLibraries) {
    sdlog_warning("%s: %ld libraries in %s, only %ld imported", kFunction, total,
                  iniPath.c_str(), kMaxLibraries);
    total = kMaxLibraries;
  }
  for (long i = 0; i < total; ++i) {
    const auto text = [&](const char* key, const char* fallback) {
      return std::string(ini.GetValue(kSection, numberedKey(key, i).c_str(), fallback));
    };
    const auto number = [&](const char* key) {
      return static_cast<int64_t>(ini.GetLongValue(kSection, numberedKey(key, i).c_str(), 0));
    };
    const std::string name = cp1251_to_utf8_str(text("SERVER_NAME", ""));
    const std::string address = path_normalize(text("SERVER_ADDRESS", "unknown"));
    // Credentials are bound, never pasted into the SQL or logged.
    const DbParams params = {address,
                             number("DAISY_ONLINE_SERVICE_TYPE"),
                             number("ISSUED_TYPE"),
                             name,
                             text("SERVER_UID", ""),
                             text("SERVER_PASS", "")};
    try {
      Kompex::SQLiteStatement statement(getDatabase());
      db_prepare_bound(statement,
                       "INSERT OR REPLACE INTO [inet_libraries] ([server_address], "
                       "[service_type], [issued_type], [server_name], [user_name], [password])"
                       "  VALUES(?, ?, ?, ?, ?, ?)",
                       params);
      statement.StepAndFinalize();
    } catch (const Kompex::SQLiteException& e) {
      db_error_log(kFunction, "cCompexDbWrapper", __LINE__, e.GetReport());
      continue;
    }
    if (!quiet)
      db_hook_say_text(utf8_to_cp1251_str("Сервер библиотеки ") + speakable_name_cp1251(name) +
                       utf8_to_cp1251_str(" добавлен успешно"));
  }
  return true;
}
