#include "storage/upkeep/CDbAutoCleaner.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/cp1251_convert.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_path.h"
#include "platform/clock/clock.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "storage/kvradb/cCompexDbWrapper.h"

#include <sqlite3.h>

#include <cinttypes>

namespace {

const char* const kStartText = "Начало самоочистки";
const char* const kWaitText = "Идёт самоочистка. Пожалуйста, подождите";
const char* const kDoneText = "Завершено";

void say(const char* utf8) {
  cComplexPhrase phrase(0);
  phrase.appendText1251(utf8_to_cp1251_str(utf8).c_str());
  phrase.flush(eSoundProfileNarrator);
}

// The size of books2.db in kilobytes; false when the file layer cannot find it (it has
// reported that itself).
bool databaseKb(uint64_t& kilobytes) {
  FileStatInfo info{};
  if (file_stat(RUNTIME_DB_PATH, &info, eIoReportSilent, true) != 1)
    return false;
  kilobytes = info.size / 1024;
  return true;
}

}  // namespace

std::string vacuum_duration_text(uint32_t milliseconds) {
  return std::to_string(milliseconds / 1000) + "." + std::to_string((milliseconds / 100) % 10);
}

CDbAutoCleaner::~CDbAutoCleaner() {
  stop();
}

void CDbAutoCleaner::vacuum(bool announceCompletion) {
  const char* const function = "CDbAutoCleaner::vacuum";
  const uint32_t started = GetTickCount();
  uint64_t kilobytes = 0;
  if (databaseKb(kilobytes))
    sdlog_message("%s: VACUUM start. DB size before %" PRIu64 " kb", function, kilobytes);

  start();
  say(kStartText);
  // A thread that could not be created has no id and never finishes.
  bool keyCame = false;
  while (threadId() != 0 && !m_finished) {
    if (kbd_get_key(0, false) == 0)
      continue;
    say(kWaitText);
    keyCame = true;
  }
  stop();
  if (keyCame || announceCompletion)
    say(kDoneText);

  if (databaseKb(kilobytes)) {
    sdlog_message("%s: VACUUM finished. DB size after %" PRIu64 " kb, took %s sec", function,
                  kilobytes, vacuum_duration_text(GetTickCount() - started).c_str());
  }
}

DWORD CDbAutoCleaner::run() {
  const DWORD result = worker();
  m_finished = true;
  return result;
}

DWORD CDbAutoCleaner::worker() {
  const char* const function = "CDbAutoCleaner::worker";
  sdlog_warning("%s+", function);
  std::string hostPath;
  if (!io_host_path(RUNTIME_DB_PATH, hostPath))
    return SQLITE_CANTOPEN;

  sqlite3* db = nullptr;
  int result = sqlite3_open(hostPath.c_str(), &db);
  if (result != SQLITE_OK) {
    // SQLite hands out a handle even when the open fails; it must be closed all the same.
    sqlite3_close(db);
    return static_cast<DWORD>(result);
  }
  sqlite3_stmt* statement = nullptr;
  result = sqlite3_prepare_v2(db, "VACUUM", -1, &statement, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_close(db);
    return static_cast<DWORD>(result);
  }

  const int step = sqlite3_step(statement);
  if (step == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    sdlog_message("%s: %s", function, text ? reinterpret_cast<const char*>(text) : "");
  } else if (step == SQLITE_DONE) {
    sdlog_message("%s: completed", function);
  } else {
    sdlog_error("%s: VACUUM failed: %s", function, sqlite3_errmsg(db));
  }
  sqlite3_finalize(statement);
  if (step == SQLITE_DONE) {
    // The program's connection keeps books2.db open in write-ahead-log mode, so closing this
    // one does not fold the compacted pages back; without it the file keeps its old size
    // and the log holds a second copy of the database.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  sqlite3_close(db);
  sdlog_warning("%s-", function);
  return step == SQLITE_ROW || step == SQLITE_DONE ? 0 : static_cast<DWORD>(step);
}
