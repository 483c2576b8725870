// Records the sentences of a help database at build time: each sentence's voicing is spoken
// by the program's own synthesiser and stored as an MP3 clip in wav_yandex, the form the
// phrase builder joins and plays when the narrator's recordings are selected.
// usage: help_voice <help database>
#include "platform/babile/babile.h"
#include "platform/babile/cEspeakVoice.h"
#include "resources/mp3clip/mono_mp3.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kBitrate = 32;

// Reports SQLite's error for `what` and gives 1, the tool's failure status.
int db_failure(sqlite3* db, const char* what)
{
  std::fprintf(stderr, "help_voice: %s: %s\n", what, sqlite3_errmsg(db));
  return 1;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: help_voice <help database>\n");
    return 2;
  }
  if (const int error = cEspeakVoice::initialise(); error != BABILE_ERROR_NONE) {
    std::fprintf(stderr, "help_voice: the synthesiser did not start (%d)\n", error);
    return 1;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    const int status = db_failure(db, argv[1]);
    sqlite3_close(db);
    return status;
  }
  sqlite3_stmt* rows = nullptr;
  sqlite3_stmt* store = nullptr;
  int status = 0;
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "SELECT sentence_id, voicing FROM sentences WHERE voicing IS NOT NULL", -1, &rows,
                         nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "UPDATE sentences SET wav_yandex = ?1 WHERE sentence_id = ?2", -1, &store, nullptr) !=
          SQLITE_OK)
    status = db_failure(db, "prepare");
  while (status == 0 && sqlite3_step(rows) == SQLITE_ROW) {
    const int id = sqlite3_column_int(rows, 0);
    const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
    std::vector<int16_t> samples;
    std::vector<sWordMark> words;
    if (!cEspeakVoice::synthesise(text, sVoiceSettings{}, samples, words) || samples.empty()) {
      std::fprintf(stderr, "help_voice: sentence %d could not be synthesised\n", id);
      status = 1;
      break;
    }
    const std::vector<unsigned char> mp3 = encode_mono_mp3(std::move(samples), BABILE_SAMPLE_RATE, kBitrate);
    if (mp3.empty()) {
      std::fprintf(stderr, "help_voice: sentence %d could not be encoded\n", id);
      status = 1;
      break;
    }
    sqlite3_bind_blob(store, 1, mp3.data(), static_cast<int>(mp3.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(store, 2, id);
    if (sqlite3_step(store) != SQLITE_DONE)
      status = db_failure(db, "store");
    sqlite3_reset(store);
  }
  sqlite3_finalize(rows);
  sqlite3_finalize(store);
  if (status == 0 && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    status = db_failure(db, "commit");
  sqlite3_close(db);
  return status;
}
