// Fixtures for tests that speak through the phrase builder: a small message database with
// table narrator_ru made in the test, and recorded clips made by the ffmpeg tool. Header-only,
// for test programs that link the sound library (which brings SQLite).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

// A message database at a host path, replaced when it exists. Rows are added with bound
// values; a NULL specific column means the default wording.
class cPhraseMsgDb {
public:
  struct Row {
    std::string msgid;
    std::string message;
    std::optional<std::string> vorn;     // narrator's own wording
    std::optional<std::string> alyona;   // synthesiser's own wording
    std::optional<std::string> rhvoice;  // RHVoice's own wording
    std::string blob;                    // the narrator's clip; empty is NULL
    int blobInvalid = 0;
  };

  explicit cPhraseMsgDb(const std::string& hostPath)
  {
    std::remove(hostPath.c_str());
    EXPECT_EQ(SQLITE_OK, sqlite3_open(hostPath.c_str(), &m_db)) << hostPath;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_exec(m_db,
                           "CREATE TABLE narrator_ru (msgid TEXT PRIMARY KEY, message TEXT, "
                           "vorn_specific TEXT, alyona_specific TEXT, rhvoice_specific TEXT, "
                           "vorn_blob BLOB, vorn_blob_invalid INTEGER, vorn_blob_md5 TEXT)",
                           nullptr, nullptr, nullptr));
  }
  ~cPhraseMsgDb() { sqlite3_close(m_db); }
  cPhraseMsgDb(const cPhraseMsgDb&) = delete;
  cPhraseMsgDb& operator=(const cPhraseMsgDb&) = delete;

  void add(const Row& row)
  {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(m_db,
                                            "INSERT INTO narrator_ru VALUES (?1, ?2, ?3, ?4, ?5, "
                                            "?6, ?7, NULL)",
                                            -1, &statement, nullptr));
    sqlite3_bind_text(statement, 1, row.msgid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, row.message.c_str(), -1, SQLITE_TRANSIENT);
    bindOptional(statement, 3, row.vorn);
    bindOptional(statement, 4, row.alyona);
    bindOptional(statement, 5, row.rhvoice);
    if (row.blob.empty())
      sqlite3_bind_null(statement, 6);
    else
      sqlite3_bind_blob(statement, 6, row.blob.data(), static_cast<int>(row.blob.size()),
                        SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 7, row.blobInvalid);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(statement)) << row.msgid;
    sqlite3_finalize(statement);
  }

  // A row whose every voice says `message`.
  void addText(const std::string& msgid, const std::string& message)
  {
    Row row;
    row.msgid = msgid;
    row.message = message;
    add(row);
  }

  // A row with each voice's own wording.
  void addVoices(const std::string& msgid, const std::string& message, const std::string& vorn,
                 const std::string& alyona, const std::string& rhvoice)
  {
    Row row;
    row.msgid = msgid;
    row.message = message;
    row.vorn = vorn;
    row.alyona = alyona;
    row.rhvoice = rhvoice;
    add(row);
  }

  // A row with the narrator's clip, marked invalid when `invalid` is set.
  void addClip(const std::string& msgid, const std::string& message, const std::string& clip,
               bool invalid = false)
  {
    Row row;
    row.msgid = msgid;
    row.message = message;
    row.blob = clip;
    row.blobInvalid = invalid ? 1 : 0;
    add(row);
  }

private:
  static void bindOptional(sqlite3_stmt* statement, int index, const std::optional<std::string>& value)
  {
    if (value)
      sqlite3_bind_text(statement, index, value->c_str(), -1, SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(statement, index);
  }

  sqlite3* m_db = nullptr;
};

// The bytes of an MP3 clip made by the ffmpeg tool in `hostFolder`: a 22050 Hz mono sine of
// `milliseconds`, after an ID3v2.4 header when `id3` is set, else starting with a frame.
// Empty when the tool failed.
inline std::string phrase_make_mp3_clip(const std::string& hostFolder, int milliseconds, bool id3)
{
  const std::string path = hostFolder + "/clip_" + std::to_string(milliseconds) + (id3 ? "_id3" : "") + ".mp3";
  std::ostringstream command;
  command << "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration="
          << milliseconds / 1000.0 << " -ar 22050 -ac 1 -c:a libmp3lame -b:a 32k"
          << (id3 ? " -id3v2_version 4" : " -id3v2_version 0 -write_xing 0") << " '" << path << "'";
  if (std::system(command.str().c_str()) != 0)
    return {};
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
