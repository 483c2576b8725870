// Building a phrase: message ids resolved against the message database for each narrator,
// the spoken texts of a missing id and of a failing database, pauses, files and copies.
#include "sound/phrase/cComplexPhrase.h"
#include "sound/phrase/phrase_message_db.h"

#include "app/text/cu_convert.h"
#include "keyhub/btnhub.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Joined from two literals because in a single one the hex escape \xC4 would run on into the c of
// "clip".
const std::string kClip = std::string("\xFF\xF3\x40\xC4", 4) + "clip";

// Gives each test its own device root with a freshly filled message database, so a test may damage
// or remove the file without touching the others.
class PhraseAppend : public ::testing::Test {
protected:
  void SetUp() override
  {
    cPhraseMsgDb db(m_root.hostPath(MSGDB_DEVICE_PATH));
    db.addText("MSGID_PLAIN", "обычный");
    // The wordings are the common one, then those for narrators 1, 0 and 2. The common one differs
    // from the rest, so a wrong fallback would show in the text.
    db.addVoices("MSGID_VOICES", "общий", "диктор", "алёна", "рх");
    db.addClip("MSGID_CLIP", "с записью", kClip);
    // The last argument marks the clip invalid; the row keeps its wording, which is then the only
    // thing to speak.
    db.addClip("MSGID_BAD_CLIP", "негодная", kClip, true);
    db.addText("MSGID_SILENCE", "");
    // This row and the next two are the messages that appendFile speaks when a file is missing or
    // can't be read.
    db.addText("MSGID_VOICELBL_NOT_FOUND", "метка");
    db.addText("MSGID_NOT_FOUND_FEMALE", "не найдена");
    db.addText("MSGID_ERROR", "ошибка");
    // The id that appendCurlError(28) looks up: the error number ends the id.
    db.addText("MSGID_CURLE_ERROR_28", "время вышло");
  }

  // The transcript line of each chunk in order, which lets a test compare a whole phrase at once.
  std::vector<std::string> transcript(const cComplexPhrase& phrase)
  {
    std::vector<std::string> lines;
    for (const auto& chunk : phrase.chunks())
      lines.push_back(chunk.transcript);
    return lines;
  }

  cTempDeviceRoot m_root;
};

// One row for each source of wording: a voice's own text, the fallback to the common text, and the
// clip, which only narrator 1 gets and only while it isn't marked invalid.
TEST_F(PhraseAppend, MessageTakesTheWordingAndClipOfTheNarrator)
{
  struct Case {
    int narrator;
    const char* msgid;
    const char* text;
    bool clip;
  } cases[] = {
      {0, "MSGID_VOICES", "алёна", false},
      {1, "MSGID_VOICES", "диктор", false},
      {2, "MSGID_VOICES", "рх", false},
      {0, "MSGID_PLAIN", "обычный", false},
      {2, "MSGID_PLAIN", "обычный", false},
      {0, "MSGID_CLIP", "с записью", false},
      {1, "MSGID_CLIP", "с записью", true},
      {1, "MSGID_BAD_CLIP", "негодная", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.msgid) + " narrator " + std::to_string(c.narrator));
    // Must come before the phrase is constructed, since a phrase keeps the narrator that was
    // selected at that moment.
    phrase_set_narrator_select(c.narrator);
    cComplexPhrase phrase(0);
    phrase.appendMessage(c.msgid);
    ASSERT_EQ(1u, phrase.chunks().size());
    const auto& chunk = phrase.chunks()[0];
    EXPECT_EQ(c.text, chunk.speechText);
    EXPECT_EQ(c.text, chunk.logText);
    EXPECT_EQ(std::string(c.msgid) + " " + c.text, chunk.transcript);
    EXPECT_EQ(c.clip, chunk.isClip());
    // Without a clip the bytes must be empty too, not merely unused.
    EXPECT_EQ(c.clip ? kClip : std::string(), std::string(chunk.clip.begin(), chunk.clip.end()));
  }
}

TEST_F(PhraseAppend, NarratorIsTakenWhenThePhraseIsBuilt)
{
  phrase_set_narrator_select(0);
  cComplexPhrase phrase(0);
  // Changed between construction and the append: the phrase still answers with the wording of
  // narrator 0.
  phrase_set_narrator_select(1);
  phrase.appendMessage("MSGID_VOICES");
  EXPECT_EQ("алёна", phrase.getText());
}

// The steps run from an intact database to a damaged one to none at all, and each damage is
// permanent for the rest of the test, so their order matters.
TEST_F(PhraseAppend, MissingIdOrFailingDatabaseSpeaksWhatWentWrong)
{
  cLogCapture log;
  cComplexPhrase missing(0);
  missing.appendMessage("MSGID_NOWHERE");
  const std::string expected = "Сообщение с идентификатором. MSGID_NOWHERE. не найдено.";
  EXPECT_EQ(expected, missing.getText());
  EXPECT_EQ("MSGID_NOWHERE " + expected, missing.chunks()[0].transcript);
  // The log holds the Windows-1251 form of the text while the phrase holds UTF-8, hence the
  // conversion.
  EXPECT_TRUE(log.contains("cComplexPhrase::appendMessage: '" + cu_utf8_to_cp1251(expected) + "'"));

  // A quote in the id is a value, never SQL: it matches no row.
  cComplexPhrase quoted(0);
  quoted.appendMessage("MSGID_X' OR '1'='1");
  EXPECT_EQ("Сообщение с идентификатором. MSGID_X' OR '1'='1. не найдено.", quoted.getText());

  // A table of another shape fails at the query.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(m_root.hostPath(MSGDB_DEVICE_PATH).c_str(), &db));
    // The new table has only msgid, so the database opens and the query fails on the first wording
    // column it names.
    sqlite3_exec(db, "DROP TABLE narrator_ru; CREATE TABLE narrator_ru (msgid TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
  }
  cComplexPhrase broken(0);
  broken.appendMessage("MSGID_PLAIN");
  // rfind with position 0 can match only at the start, which makes this a prefix test; the rest of
  // the text is SQLite's own wording.
  EXPECT_EQ(0u, broken.getText().rfind(
                    "Ошибка выборки БД сообщений для идентификатора. MSGID_PLAIN. no such column", 0))
      << broken.getText();

  m_root.remove(MSGDB_DEVICE_PATH);
  cComplexPhrase absent(0);
  absent.appendMessage("MSGID_PLAIN");
  EXPECT_EQ(0u, absent.getText().rfind("Ошибка БД сообщений для идентификатора. MSGID_PLAIN. ", 0))
      << absent.getText();
  EXPECT_FALSE(m_root.exists(MSGDB_DEVICE_PATH)) << "the lookup must never create the database";
}

// Runs a lookup that finds its row and one that doesn't, then compares the file's size and its
// modification time down to the nanosecond.
TEST_F(PhraseAppend, DatabaseIsOnlyRead)
{
  const std::string host = m_root.hostPath(MSGDB_DEVICE_PATH);
  struct stat before {};
  ASSERT_EQ(0, stat(host.c_str(), &before));
  cComplexPhrase phrase(0);
  phrase.appendMessage("MSGID_PLAIN");
  phrase.appendMessage("MSGID_NOWHERE");
  struct stat after {};
  ASSERT_EQ(0, stat(host.c_str(), &after));
  EXPECT_EQ(before.st_size, after.st_size);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  // A rollback journal beside the database would be the trace of a write transaction.
  EXPECT_FALSE(m_root.exists("/Internal Card/bin/msg2025.db-journal"));
}

// Each way of adding content gives one chunk, and the transcript tells texts, clips and messages
// apart by how the line starts.
TEST_F(PhraseAppend, TextsBlobsAndCurlErrors)
{
  phrase_set_narrator_select(1);
  cComplexPhrase phrase(0);
  phrase.appendText("один");
  phrase.appendString("два");
  phrase.appendText1251(cu_utf8_to_cp1251("три").c_str());
  const uint16_t blob[] = {0xF3FF, 0x1234};
  // The length counts 16-bit units, not bytes: 2 units make the 4 bytes checked below.
  phrase.appendBlob(blob, 2);
  // A clip whose words are known shows them, as a recorded message does.
  phrase.appendBlob(blob, 1, "четыре");
  phrase.appendCurlError(28);
  // The two blanks after the third word come from the clip without words: its empty text still
  // stands between two separators.
  EXPECT_EQ("один два три  четыре время вышло", phrase.getText());
  EXPECT_EQ((std::vector<std::string>{"text один", "text два", "text три", "clip", "clip четыре",
                                      "MSGID_CURLE_ERROR_28 время вышло"}),
            transcript(phrase));
  const auto& clip = phrase.chunks()[3];
  EXPECT_TRUE(clip.isClip());
  EXPECT_EQ(4u, clip.clip.size());
  EXPECT_EQ(0, std::memcmp(blob, clip.clip.data(), 4));
  const auto& shown = phrase.chunks()[4];
  EXPECT_TRUE(shown.isClip());
  EXPECT_EQ(2u, shown.clip.size());
  EXPECT_EQ("четыре", shown.logText);
}

// Tells which last chunk makes appendPause add a silence. A closing stop sign counts even with
// blanks, tabs or line ends after it, and a silence is not doubled, while a clip or an empty text
// gives no stop to rely on.
TEST_F(PhraseAppend, PauseIsAddedOnlyWhereSpeechDoesNotAlreadyStop)
{
  phrase_set_narrator_select(1);
  struct Case {
    const char* name;
    std::function<void(cComplexPhrase&)> fill;
    bool adds;
  } cases[] = {
      {"empty phrase", [](cComplexPhrase&) {}, false},
      {"text ending in a question", [](cComplexPhrase& p) { p.appendText("как?"); }, false},
      {"punctuation before trailing blanks", [](cComplexPhrase& p) { p.appendText("да; \t\r\n"); }, false},
      {"each stop sign", [](cComplexPhrase& p) { p.appendText("a."); p.appendPause(); p.appendText("b,"); p.appendPause(); p.appendText("c:"); p.appendPause(); p.appendText("d!"); }, false},
      {"after a silence", [](cComplexPhrase& p) { p.appendText("слово"); p.appendPause(); }, false},
      {"plain word", [](cComplexPhrase& p) { p.appendText("слово"); }, true},
      {"empty text", [](cComplexPhrase& p) { p.appendText(""); }, true},
      {"after a clip", [](cComplexPhrase& p) { p.appendMessage("MSGID_CLIP"); }, true},
      {"after a blob", [](cComplexPhrase& p) { const uint16_t b[] = {0xF3FF}; p.appendBlob(b, 1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cComplexPhrase phrase(0);
    c.fill(phrase);
    // Taken after the case has filled the phrase, so a silence the case adds itself is part of the
    // starting count.
    const size_t before = phrase.chunks().size();
    phrase.appendPause();
    ASSERT_EQ(before + (c.adds ? 1 : 0), phrase.chunks().size());
    if (c.adds) {
      EXPECT_TRUE(phrase.chunks().back().isSilence());
      EXPECT_EQ("silence", phrase.chunks().back().transcript);
    }
  }
}

// The first path differs in letter case from the file written, yet finds it. An empty file still
// becomes a clip of zero bytes, whereas a missing file and a folder are spoken as different
// messages, each followed by a silence.
TEST_F(PhraseAppend, FileBecomesOneClipOrItsSpokenFailure)
{
  const std::string bytes = std::string("\xFF\xF3", 2) + std::string(1000, 'x');
  m_root.writeFile("/External Card/KVRA settings/label.mp3", bytes);
  m_root.writeFile("/External Card/empty.mp3", "");
  m_root.makeDir("/External Card/folder.mp3");
  struct Case {
    const char* path;
    std::vector<std::string> lines;
    size_t clipBytes;
  } cases[] = {
      {"/External Card/kvra settings/LABEL.mp3", {"clip"}, bytes.size()},
      {"/External Card/empty.mp3", {"clip"}, 0},
      {"/External Card/missing.mp3",
       {"MSGID_VOICELBL_NOT_FOUND метка", "MSGID_NOT_FOUND_FEMALE не найдена", "silence"}, 0},
      {"/External Card/folder.mp3", {"MSGID_ERROR ошибка", "silence"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    cComplexPhrase phrase(0);
    phrase.appendFile(c.path);
    EXPECT_EQ(c.lines, transcript(phrase));
    if (c.lines == std::vector<std::string>{"clip"}) {
      EXPECT_EQ(c.clipBytes, phrase.chunks()[0].clip.size());
    }
  }
}

TEST_F(PhraseAppend, FileOfEightMegabytesOrMoreAddsNothing)
{
  // 0x800000 is 8388608 bytes, exactly the limit, so this checks that the limit itself is already
  // too much.
  m_root.writeFile("/External Card/big.mp3", std::string(0x800000, '\xFF'));
  cComplexPhrase phrase(0);
  phrase.appendFile("/External Card/big.mp3");
  EXPECT_TRUE(phrase.chunks().empty());
}

// Copy construction, assignment and append each have to carry the chunks over and also leave the
// new phrase listening for keys.
TEST_F(PhraseAppend, CopiesAndAppendsKeepTheChunksAndSubscribeTheBreakKeys)
{
  phrase_set_narrator_select(0);
  cComplexPhrase first(2);
  first.appendText("раз");
  first.appendMessage("MSGID_PLAIN");

  cComplexPhrase copy(first);
  EXPECT_EQ(2, copy.keyMode());
  EXPECT_EQ(first.getText(), copy.getText());

  cComplexPhrase target(0);
  target.appendText("старое");
  // Replaces the old chunk and takes over the break key set as well: target was made with mode 0,
  // yet answers below to a key of set B.
  target = first;
  EXPECT_EQ("раз обычный", target.getText());

  cComplexPhrase joined(0);
  joined.append(first, true);
  // Appending a phrase to itself must copy the chunks that were there at the start. The chunk with
  // empty text that follows the first copy is doubled with the rest, which explains the two inner
  // blanks and the last one.
  joined.append(joined, false);
  EXPECT_EQ("раз обычный  раз обычный ", joined.getText());

  // Every phrase with chunks holds its own subscription: one key reaches each of them.
  btnhub_dispatch_scancode(0x8040);  // Function+Right: set B only
  EXPECT_EQ(1, first.checkBreak());
  EXPECT_EQ(1, copy.checkBreak());
  EXPECT_EQ(1, target.checkBreak());
  // Built with mode 0 and only appended to, so it keeps its own key set, which lacks this key.
  EXPECT_EQ(0, joined.checkBreak());

  first.clear();
  EXPECT_TRUE(first.chunks().empty());
  EXPECT_EQ(0, first.checkBreak()) << "a cleared phrase no longer listens";
}

}  // namespace
