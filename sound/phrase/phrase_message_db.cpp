/*
 * Turns a message id into a phrase chunk. One query fetches the row, and the narrator number
 * decides which wording, and whether a clip, goes into the chunk. A failure on the way comes back
 * as a Windows-1251 text, which is logged in that form and converted to UTF-8 to be spoken in
 * place of the message.
 */
#include "sound/phrase/phrase_message_db.h"

#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "app/win32any/io_path.h"
#include "sound/speech/transcript.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <sqlite3.h>

namespace {

// %Q quotes the id and doubles the quotes inside it, so an id stays a value. A voice without its
// own wording falls back to message, and a clip marked invalid reads as null, which leaves only
// the text.
const char* const kQuery =
    "SELECT CASE WHEN vorn_specific IS NULL THEN message ELSE vorn_specific END as vorn, "
    "CASE WHEN alyona_specific IS NULL THEN message ELSE alyona_specific END as alyona, "
    "CASE WHEN rhvoice_specific IS NULL THEN message ELSE rhvoice_specific END as rhvoice, "
    "CASE WHEN vorn_blob_invalid = 1 THEN null ELSE vorn_blob END as vorn_mp3, vorn_blob_md5 "
    "FROM [narrator_ru] WHERE msgid=%Q";

// Positions in the SELECT list of kQuery; the two must change together.
enum eMsgColumn { eColVorn = 0, eColAlyona = 1, eColRhvoice = 2, eColVornMp3 = 3 };

// The spoken error texts are Windows-1251 in the log and UTF-8 in speech; the fixed parts are
// kept in UTF-8 here and the id, which the caller gives in Windows-1251, is joined in 1251.
std::string errorText1251(const char* prefixUtf8, const std::string& msgid, const char* suffixUtf8)
{
  return cu_utf8_to_cp1251(prefixUtf8) + msgid + cu_utf8_to_cp1251(suffixUtf8);
}

// Fills the chunk from the first row; false when the id has no row.
bool readRow(Kompex::SQLiteStatement& statement, const std::string& msgid, int narrator,
             cComplexPhrase::PhraseChunk& chunk)
{
  statement.Prepare(Kompex::SQLiteStatement::FormatSql(kQuery, msgid.c_str()));
  if (!statement.FetchRow())
    return false;
  if (narrator == 0) {
    chunk.speechText = statement.GetColumnString(eColAlyona);
    return true;
  }
  if (narrator != 1) {
    chunk.speechText = statement.GetColumnString(eColRhvoice);
    return true;
  }
  // The bytes belong to the statement, so they are copied into the chunk while the row is still
  // current.
  const auto* bytes = static_cast<const uint8_t*>(statement.GetColumnBlob(eColVornMp3));
  const int length = statement.GetColumnBytes(eColVornMp3);
  if (bytes && length > 0) {
    chunk.hasClip = true;
    chunk.clip.assign(bytes, bytes + length);
  }
  chunk.speechText = statement.GetColumnString(eColVorn);
  return true;
}

// The error text (Windows-1251) of a failed lookup, or "" when the row was read.
std::string lookup(const std::string& msgid, int narrator, cComplexPhrase::PhraseChunk& chunk)
{
  const char* const openFailure = "Ошибка БД сообщений для идентификатора. ";
  std::string hostPath;
  if (!io_host_path(MSGDB_DEVICE_PATH, hostPath))
    return errorText1251(openFailure, msgid, ". ") + "unable to map the database path";
  try {
    Kompex::SQLiteDatabase database(hostPath, SQLITE_OPEN_READONLY, nullptr);
    Kompex::SQLiteStatement statement(&database);
    // The inner block reports failures of the query, the outer one failures to open the database
    // or set up the statement, so the spoken text tells them apart.
    try {
      if (readRow(statement, msgid, narrator, chunk))
        return {};
      return errorText1251("Сообщение с идентификатором. ", msgid, ". не найдено.");
    } catch (const Kompex::SQLiteException& e) {
      // Drops what readRow may have stored before the throw, so that no clip is left beside the
      // error text.
      chunk = {};
      return errorText1251("Ошибка выборки БД сообщений для идентификатора. ", msgid, ". ") +
             cu_utf8_to_cp1251(e.GetErrorDescription());
    }
  } catch (const Kompex::SQLiteException& e) {
    chunk = {};
    return errorText1251(openFailure, msgid, ". ") +
           cu_utf8_to_cp1251(e.GetErrorDescription());
  }
}

}  // namespace

cComplexPhrase::PhraseChunk phrase_message_chunk(const char* msgid, int narrator)
{
  const std::string id = msgid ? msgid : "";
  cComplexPhrase::PhraseChunk chunk;
  const std::string error1251 = lookup(id, narrator, chunk);
  if (!error1251.empty()) {
    sdlog_error("%s: '%s'", "cComplexPhrase::appendMessage", error1251.c_str());
    chunk.speechText = cu_cp1251_to_utf8(error1251);
  }
  chunk.logText = chunk.speechText;
  // The id is compared, not the wording: the row's text may be empty.
  if (id == "MSGID_SILENCE") {
    chunk.flags |= cComplexPhrase::PhraseChunk::kSilence;
    chunk.transcript = transcript_silence();
  } else {
    chunk.transcript = transcript_message(cu_cp1251_to_utf8(id), chunk.speechText);
  }
  return chunk;
}
