// The text-document mode as a reader meets it: Russian TXT files copied onto the card in
// Windows-1251, UTF-8 and KOI8-R are converted at the first Play and read aloud sentence by
// sentence; the navigation levels move by sentence, paragraph, page, percent, word and
// character; Stop keeps the place across a restart, bookmarks are found again, a conversion can
// be cancelled, one conversion serves identical copies, and documents can be deleted from the
// context menu.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/text_documents_steps.h"
#include "testsupport/iconv_recode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace e2e_steps;

const std::string kFolder = "/External Card/Документы";
const std::string kConverted = "/Internal Card/RUNTIME/CONVERTED";
// The first document of the folder in Windows-1251, the second in UTF-8.
const std::string kSeaName = "01 Море.txt";
const std::string kLetterName = "02 Письмо.txt";
const std::string kSeaTitle = "Анна читает книгу о море.";
const std::string kLetterTitle = "Борис пишет письмо другу.";
constexpr int kParagraphs = 12;
constexpr int kSentences = 8;

// A sentence of the generated documents: "<word> P, предложение S: ...". Long enough to be
// still sounding when a key pressed on hearing it arrives.
std::string sentence(const std::string& word, int paragraph, int number)
{
  return word + " " + std::to_string(paragraph) + ", предложение " + std::to_string(number) +
         ": мы читаем длинную книгу о синем море, больших кораблях и смелых капитанах.";
}

// A title paragraph and `paragraphs` paragraphs of `sentences` sentences, one line each with an
// empty line between, as plain texts are usually laid out; UTF-8. Twelve paragraphs of eight
// sentences are about 9600 characters: four pages of the converted text, and long enough for
// steps by percent.
std::string document(const std::string& title, const std::string& word, int paragraphs = kParagraphs,
                     int sentences = kSentences)
{
  std::string text = title + "\r\n\r\n";
  for (int p = 1; p <= paragraphs; ++p) {
    for (int s = 1; s <= sentences; ++s) text += sentence(word, p, s) + (s < sentences ? " " : "");
    text += "\r\n\r\n";
  }
  return text;
}

// (paragraph, sentence) of a generated sentence heard in `line`; none for any other line.
std::optional<std::pair<int, int>> labelOf(const std::string& line, const std::string& word)
{
  const auto text = spokenText(line);
  if (!text || text->rfind(word + " ", 0) != 0) return std::nullopt;
  const size_t comma = text->find(", предложение ");
  if (comma == std::string::npos) return std::nullopt;
  try {
    return std::make_pair(std::stoi(text->substr(word.size() + 1)),
                          std::stoi(text->substr(comma + std::string(", предложение ").size())));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The index of a sentence in reading order (the title is 0).
int ordinal(std::pair<int, int> label) { return (label.first - 1) * kSentences + label.second; }

// The sentence after `label` in reading order.
std::pair<int, int> following(std::pair<int, int> label)
{
  return label.second < kSentences ? std::make_pair(label.first, label.second + 1) : std::make_pair(label.first + 1, 1);
}

// Where a step from `label` leads, and whether `heard` is where it led from the sentence the key
// acted on: the last one heard before the step's announcement or, when the key came after that
// one had ended and before the next one sounded, that next one.
template <typename tStep>
bool steppedFrom(std::pair<int, int> last, tStep step, std::pair<int, int> heard)
{
  return heard == step(last) || heard == step(following(last));
}

std::pair<int, int> nextSentenceOf(std::pair<int, int> label) { return following(label); }

std::pair<int, int> previousSentenceOf(std::pair<int, int> label)
{
  return label.second > 1 ? std::make_pair(label.first, label.second - 1) : std::make_pair(label.first - 1, kSentences);
}

std::pair<int, int> nextParagraphOf(std::pair<int, int> label) { return {label.first + 1, 1}; }

// Back by a paragraph: to the start of the paragraph being read, or from its first sentence to
// the paragraph before.
std::pair<int, int> paragraphBackFrom(std::pair<int, int> label)
{
  return label.second > 1 ? std::make_pair(label.first, 1) : std::make_pair(label.first - 1, 1);
}

class TextMode : public ::testing::Test {
protected:
  // Starts in the text mode at a navigation level with the card in its slot.
  void startAtLevel(int level)
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 3}, {"doc_pass_by", level}}, "MSGID_MODE_SYNTH"));
    ASSERT_TRUE(m_vocamor.insertCard());
  }

  // The two long documents of the folder.
  void writeSeaAndLetter()
  {
    m_vocamor.root.writeFile(kFolder + "/" + kSeaName,
                             iconvRecode("UTF-8", "CP1251", document(kSeaTitle, "Абзац")));
    m_vocamor.root.writeFile(kFolder + "/" + kLetterName, document(kLetterTitle, "Раздел"));
  }

  // Switches the program off with a restart (exit code 2) and starts it again on the same
  // device root with the card in.
  void restart()
  {
    ASSERT_TRUE(m_vocamor.restartBySwitchOff());
    ASSERT_TRUE(m_vocamor.insertCard());
  }

  std::string nextText(std::chrono::milliseconds bound = std::chrono::seconds(20))
  {
    return m_vocamor.nextSpokenText(bound);
  }

  // The next generated sentence heard; fails the test when another text comes first.
  std::pair<int, int> nextSentence(const std::string& word)
  {
    const std::string line = nextText();
    const auto label = labelOf(line, word);
    if (!label) {
      ADD_FAILURE() << "heard \"" << line << "\" where a sentence \"" << word << " ...\" was expected";
      return {-1, -1};
    }
    return *label;
  }

  // Waits for `announcement`, remembering the last generated sentence heard before it, and
  // returns that one; {-1, -1} when the announcement did not come.
  std::pair<int, int> lastSentenceBefore(const std::string& announcement, const std::string& word,
                                         std::pair<int, int> last)
  {
    for (;;) {
      const std::string line = m_vocamor.nextSpoken();
      if (line.empty()) {
        ADD_FAILURE() << announcement << " not heard";
        return {-1, -1};
      }
      if (line.rfind(announcement, 0) == 0) return last;
      if (const auto label = labelOf(line, word)) last = *label;
    }
  }

  // Whether a line starting with `prefix` was among the lines consumed from `from` on.
  bool consumedSince(size_t from, const std::string& prefix) const
  {
    const auto& lines = m_vocamor.transcript.consumed();
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }

  // Opens the context menu and walks it with JoystickUp to the item `target`, hearing the
  // items before it in their order.
  void menuTo(const std::vector<std::string>& itemsBefore, const std::string& target)
  {
    ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
    ASSERT_NE(m_vocamor.spoken("MSGID_CONTEXT_MENU"), "");
    for (const std::string& item : itemsBefore) {
      ASSERT_NE(m_vocamor.spoken(item), "") << item;
      ASSERT_TRUE(m_vocamor.tap("up"));
    }
    ASSERT_NE(m_vocamor.spoken(target), "") << target;
  }

  // Waits until the query on books2.db prints `expected` as its first line; what it printed last.
  // The position is stored after the reader has said that it stops.
  std::string waitForQuery(const std::string& sql, const std::string& expected)
  {
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    for (;;) {
      const std::string line = firstLine(m_vocamor.query(sql));
      if (line == expected || std::chrono::steady_clock::now() >= deadline) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The converted databases on the internal card, by file name.
  std::vector<std::string> convertedFiles() const
  {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_vocamor.root.hostPath(kConverted), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  cVocamorProcess m_vocamor;
};

// Items of the context menu before the encoding and the deletions, outside the bookmark window.
const std::vector<std::string> kMenuToEncoding = {"MSGID_DEL_ALL_BKMRKS"};
const std::vector<std::string> kMenuToDeleteFile = {"MSGID_DEL_ALL_BKMRKS", "MSGID_ENCODING_SEL", "MSGID_EQ_SETTINGS"};
const std::vector<std::string> kMenuToDeleteAll = {"MSGID_DEL_ALL_BKMRKS", "MSGID_ENCODING_SEL", "MSGID_EQ_SETTINGS",
                                                   "MSGID_DELETE_FILE"};

}  // namespace

TEST_F(TextMode, PlayConvertsReadsInOrderMovesByEveryLevelAndResumesAfterARestart)
{
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  writeSeaAndLetter();

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", kLong), "");
  EXPECT_EQ(spokenText(nextText()), kSeaTitle);
  EXPECT_EQ(nextSentence("Абзац"), std::make_pair(1, 1));
  EXPECT_EQ(nextSentence("Абзац"), std::make_pair(1, 2));

  // Every step below counts from the sentence being read when its key is handled: reading goes
  // on while a busy host sends the key.
  // Sentences: the next one, then back.
  ASSERT_TRUE(m_vocamor.tap("right"));
  auto at = lastSentenceBefore("MSGID_NEXT_SENTENCE", "Абзац", {1, 2});
  auto heard = nextSentence("Абзац");
  EXPECT_TRUE(steppedFrom(at, nextSentenceOf, heard)) << heard.first << "/" << heard.second;
  ASSERT_TRUE(m_vocamor.tap("left"));
  at = lastSentenceBefore("MSGID_PREV_SENTENCE", "Абзац", heard);
  heard = nextSentence("Абзац");
  EXPECT_TRUE(steppedFrom(at, previousSentenceOf, heard)) << heard.first << "/" << heard.second;

  // Paragraphs: the next one begins with its first sentence; back is the start of the paragraph
  // being read, or the paragraph before from a paragraph's first sentence.
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_PARAGRAPH"), "");
  heard = nextSentence("Абзац");
  ASSERT_TRUE(m_vocamor.tap("right"));
  at = lastSentenceBefore("MSGID_NEXT_PARAGRAPH", "Абзац", heard);
  heard = nextSentence("Абзац");
  EXPECT_TRUE(steppedFrom(at, nextParagraphOf, heard)) << heard.first << "/" << heard.second;
  ASSERT_TRUE(m_vocamor.tap("left"));
  at = lastSentenceBefore("MSGID_PREV_PARAGRAPH", "Абзац", heard);
  heard = nextSentence("Абзац");
  EXPECT_TRUE(steppedFrom(at, paragraphBackFrom, heard)) << heard.first << "/" << heard.second;

  // Percent: five per cent further in a document of under 40 000 characters.
  for (const char* level : {"MSGID_PASS_BY_SENTENCES", "MSGID_PASS_BY_PERCENT"}) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_NE(m_vocamor.spoken(level), "");
  }
  const auto beforePercent = nextSentence("Абзац");
  ASSERT_TRUE(m_vocamor.tap("right"));
  const auto percentFrom = lastSentenceBefore("MSGID_PERCENT3", "Абзац", beforePercent);
  const auto afterPercent = nextSentence("Абзац");
  // To the next multiple of 5 % of about 9500 characters: at most five sentences of about a
  // hundred characters on from the sentence the key acted on (the last one heard or the next),
  // and within that sentence when it began just short of the multiple.
  EXPECT_GE(ordinal(afterPercent), ordinal(percentFrom));
  EXPECT_LE(ordinal(afterPercent), ordinal(percentFrom) + 6) << afterPercent.first << "/" << afterPercent.second;

  // Pages: the second page starts about 2400 characters in, in the third paragraph.
  for (const char* level : {"MSGID_PASS_BY_BOOKMARKS", "MSGID_PASS_BY_PAGES"}) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_NE(m_vocamor.spoken(level), "");
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PAGE"), "");
  const auto onPage2 = nextSentence("Абзац");
  EXPECT_GE(onPage2.first, 3);
  EXPECT_LE(onPage2.first, 4);

  // Stop keeps the document and the sentence being read, and the conversion's parameters.
  ASSERT_TRUE(m_vocamor.tap("stop"));
  const auto stoppedAt = lastSentenceBefore("MSGID_STOP", "Абзац", onPage2);
  EXPECT_EQ(waitForQuery("SELECT count(*) FROM last_played_doc WHERE path LIKE '%" + kSeaName + "'", "1"), "1");
  const std::string offset = firstLine(m_vocamor.query("SELECT offset FROM last_played_doc"));
  ASSERT_FALSE(offset.empty());
  EXPECT_GT(std::stoi(offset), 2000);
  const std::string params = firstLine(m_vocamor.query("SELECT doc_guid || ' ' || encoding || ' ' || converted_size FROM docparams"));
  const std::vector<std::string> converted = convertedFiles();
  ASSERT_EQ(converted.size(), 1u);
  const std::string guid = converted[0].substr(0, converted[0].size() - 3);
  EXPECT_EQ(guid.size(), 32u) << converted[0];
  EXPECT_EQ(params, guid + " 1 " + std::to_string(fs::file_size(m_vocamor.root.hostPath(kConverted + "/" + converted[0]))));

  // A new run of the program reads on from that sentence (or the next, when Stop came between
  // the two) without converting again.
  ASSERT_NO_FATAL_FAILURE(restart());
  const size_t from = m_vocamor.transcript.consumed().size();
  ASSERT_TRUE(m_vocamor.tap("play"));
  const auto resumed = nextSentence("Абзац");
  EXPECT_TRUE(steppedFrom(stoppedAt, [](std::pair<int, int> label) { return label; }, resumed))
      << resumed.first << "/" << resumed.second;
  EXPECT_FALSE(consumedSince(from, "MSGID_ENC_WAIT"));
  EXPECT_EQ(convertedFiles(), converted);

  // The next document, in UTF-8, is converted in its turn.
  for (const char* level : {"MSGID_LOUDREWIND", "MSGID_PASS_BY_FILES"}) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_NE(m_vocamor.spoken(level), "");
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", kLong), "");
  EXPECT_EQ(spokenText(nextText()), kLetterTitle);
  EXPECT_EQ(nextSentence("Раздел"), std::make_pair(1, 1));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  EXPECT_EQ(waitForQuery("SELECT count(*) FROM last_played_doc WHERE path LIKE '%" + kLetterName + "'", "1"), "1");
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT group_concat(encoding, ' ') FROM (SELECT encoding FROM docparams ORDER BY encoding)")),
            "1 6");
  EXPECT_EQ(convertedFiles().size(), 2u);
}

TEST_F(TextMode, WordsAndCharactersAreSpokenOneByOneAndABookmarkIsFoundAfterARestart)
{
  ASSERT_NO_FATAL_FAILURE(startAtLevel(9));
  writeSeaAndLetter();

  // Words: the level is said as reading starts, then the first word alone.
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_EQ(spokenText(nextText(std::chrono::seconds(30))), "Анна");
  EXPECT_TRUE(consumedSince(0, "MSGID_SUCCESSFULLY"));
  EXPECT_TRUE(consumedSince(0, "MSGID_PASS_BY_WORDS"));
  ASSERT_TRUE(m_vocamor.tap("right"));
  EXPECT_EQ(spokenText(nextText()), "читает");
  ASSERT_TRUE(m_vocamor.tap("right"));
  EXPECT_EQ(spokenText(nextText()), "книгу");
  ASSERT_TRUE(m_vocamor.tap("left"));
  EXPECT_EQ(spokenText(nextText()), "читает");

  // Characters from the start of that word; a blank has a name.
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_CHARS"), "");
  EXPECT_EQ(spokenText(nextText()), "ч");
  ASSERT_TRUE(m_vocamor.tap("left"));
  EXPECT_EQ(spokenText(nextText()), "пробел");
  ASSERT_TRUE(m_vocamor.tap("left"));
  EXPECT_EQ(spokenText(nextText()), "а");

  // Character names, back to the capital that begins the document.
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_PHONETIC"), "");
  EXPECT_EQ(spokenText(nextText()), "Анна");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m_vocamor.tap("left"));
    ASSERT_NE(nextText(), "");
  }
  EXPECT_EQ(spokenText(m_vocamor.transcript.consumed().back()), "Заглавная Анна");

  // Sentences again from there; a bookmark on the second sentence of the first paragraph.
  for (const char* level : {"MSGID_PASS_BY_CHARS", "MSGID_PASS_BY_WORDS", "MSGID_PASS_BY_PARAGRAPH",
                            "MSGID_PASS_BY_SENTENCES"}) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_NE(m_vocamor.spoken(level), "");
  }
  EXPECT_EQ(spokenText(nextText()), kSeaTitle);
  EXPECT_EQ(nextSentence("Абзац"), std::make_pair(1, 1));
  EXPECT_EQ(nextSentence("Абзац"), std::make_pair(1, 2));
  ASSERT_TRUE(m_vocamor.tap("function+right"));
  const auto marked = lastSentenceBefore("MSGID_BOOKMARK_SET", "Абзац", {1, 2});
  EXPECT_TRUE(m_vocamor.root.exists(kFolder + "/~bookmarks/kvra301.2.db"));
  // Read on past it, then stop.
  std::pair<int, int> heard = marked;
  while (ordinal(heard) < ordinal(marked) + 2) {
    heard = nextSentence("Абзац");
    if (heard.first < 0) return;
  }
  ASSERT_TRUE(m_vocamor.tap("stop"));
  const auto stoppedAt = lastSentenceBefore("MSGID_STOP", "Абзац", heard);

  ASSERT_NO_FATAL_FAILURE(restart());
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_EQ(nextSentence("Абзац"), stoppedAt);
  for (const char* level : {"MSGID_PASS_BY_PERCENT", "MSGID_PASS_BY_BOOKMARKS"}) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_NE(m_vocamor.spoken(level), "");
  }
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK "), "");
  EXPECT_EQ(nextSentence("Абзац"), marked);
}

TEST_F(TextMode, AKoi8rTextTakenForAnotherEncodingReadsRightOnceKoi8rIsChosen)
{
  // Short lines rich in the letters whose KOI8-R codes are frequent Windows-1251 letters: the
  // detector takes the text for Windows-1251.
  const std::string text = "Мне нужен хлеб. Хмель зелен. Меня ждет дед у леса.\r\n";
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  m_vocamor.root.writeFile(kFolder + "/Хлеб.txt", iconvRecode("UTF-8", "KOI8-R", text));

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  const std::string misread = nextText();
  ASSERT_NE(misread, "");
  EXPECT_EQ(misread.find("хлеб"), std::string::npos) << misread;
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT encoding FROM docparams")), "1");

  // Reading goes on until the menu opens; on a busy machine it may come to any sentence first.
  const size_t beforeMenu = m_vocamor.transcript.consumed().size();
  ASSERT_NO_FATAL_FAILURE(menuTo(kMenuToEncoding, "MSGID_ENCODING_SEL"));
  size_t heard = 1;
  std::string transcript = misread + "\n";
  {
    const auto& lines = m_vocamor.transcript.consumed();
    bool menuOpen = false;
    for (size_t i = beforeMenu; i < lines.size(); ++i) {
      transcript += lines[i] + "\n";
      if (lines[i].rfind("MSGID_CONTEXT_MENU", 0) == 0) menuOpen = true;
      if (!menuOpen && spokenText(lines[i])) ++heard;
    }
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PARAM_CHANGE"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_CP1251"), "");
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_KIO8R"), "");
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));

  // Converted again at once, then read from where it was: the sentence last heard before the
  // menu opened or, when reading had moved on to the next one, that one, now read right.
  ASSERT_NE(m_vocamor.spoken("MSGID_EXIT_MENU"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  const std::vector<std::string> sentences = {"Мне нужен хлеб.", "Хмель зелен.", "Меня ждет дед у леса."};
  const size_t last = std::min(heard, sentences.size()) - 1;
  const std::string reread = spokenText(nextText()).value_or("");
  if (reread == sentences[last]) {
    if (last + 1 < sentences.size()) {
      EXPECT_EQ(spokenText(nextText()), sentences[last + 1]) << transcript;
    }
  } else {
    EXPECT_EQ(reread, last + 1 < sentences.size() ? sentences[last + 1] : sentences[last]) << transcript;
  }
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT encoding FROM docparams")), "2");
  EXPECT_EQ(convertedFiles().size(), 1u);
}

TEST_F(TextMode, StopCancelsAConversionAndTheNextPlayConvertsAnew)
{
  // About 3 MB: its conversion is still running when Stop arrives.
  m_vocamor.setTimeScale(8);
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  m_vocamor.root.writeFile(kFolder + "/Большой.txt", iconvRecode("UTF-8", "CP1251", document(kSeaTitle, "Абзац", 300, 100)));

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_CANCELLED_1", std::chrono::seconds(30)), "");
  EXPECT_TRUE(convertedFiles().empty()) << convertedFiles().front();
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM docparams WHERE converted_size > 0")), "0");

  // Whatever ends the run after the cancellation, the next Play converts the whole document.
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(60)), "");
  EXPECT_EQ(spokenText(nextText()), kSeaTitle);
  EXPECT_EQ(convertedFiles().size(), 1u);
}

TEST_F(TextMode, IdenticalCopiesShareOneConversionAndAnEditedTailIsConvertedAgain)
{
  // Longer than the 64 KiB that identify a document.
  const std::string text = iconvRecode("UTF-8", "CP1251", document(kSeaTitle, "Абзац", 90, 8));
  ASSERT_GT(text.size(), 70000u);
  ASSERT_NO_FATAL_FAILURE(startAtLevel(2));
  m_vocamor.root.writeFile(kFolder + "/Первый.txt", text);
  m_vocamor.root.writeFile(kFolder + "/Второй.txt", text);

  // "Второй" sorts first.
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  EXPECT_EQ(spokenText(nextText()), kSeaTitle);
  // The next document is named, then read at once.
  const size_t stepped = m_vocamor.transcript.consumed().size();
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("text " + kSeaTitle), "");
  EXPECT_FALSE(consumedSince(stepped, "MSGID_ENC_WAIT"));
  EXPECT_EQ(convertedFiles().size(), 1u);
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM docparams")), "1");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  EXPECT_EQ(waitForQuery("SELECT count(*) FROM last_played_doc WHERE path LIKE '%Первый.txt'", "1"), "1");

  // A sentence added at the end, far past the first 64 KiB.
  m_vocamor.root.writeFile(kFolder + "/Первый.txt", text + iconvRecode("UTF-8", "CP1251", "Конец книги.\r\n"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ENC_WAIT"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  // Read from the stored position: the title, or the next sentence when reading had reached it.
  const std::string resumed = spokenText(nextText()).value_or("");
  EXPECT_TRUE(resumed == kSeaTitle || resumed.rfind("Абзац 1, предложение 1:", 0) == 0) << resumed;
  EXPECT_EQ(convertedFiles().size(), 2u);
}

TEST_F(TextMode, ReadingToTheEndGoesOnToTheNextDocumentAndTheLastEndStoresTheFirstAtItsStart)
{
  m_vocamor.setTimeScale(8);
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  m_vocamor.root.writeFile(kFolder + "/1.txt", iconvRecode("UTF-8", "CP1251", "Первый документ. Он короткий.\r\n"));
  m_vocamor.root.writeFile(kFolder + "/2.txt", "Второй документ. Он тоже короткий.\r\n");

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  EXPECT_EQ(spokenText(nextText()), "Первый документ.");
  EXPECT_EQ(spokenText(nextText()), "Он короткий.");
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  EXPECT_EQ(spokenText(nextText()), "Второй документ.");
  EXPECT_EQ(spokenText(nextText()), "Он тоже короткий.");
  ASSERT_NE(m_vocamor.spoken("MSGID_PLAY_COMPLETED"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  EXPECT_EQ(waitForQuery("SELECT path LIKE '%1.txt', offset FROM last_played_doc", "1|0"), "1|0");

  // The next Play reads the first document from its beginning, converted already.
  const size_t from = m_vocamor.transcript.consumed().size();
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_EQ(spokenText(nextText()), "Первый документ.");
  EXPECT_FALSE(consumedSince(from, "MSGID_ENC_WAIT"));
}

TEST_F(TextMode, DeletingADocumentTakesItsConversionAndBookmarksAndDeletingAllLeavesOtherFiles)
{
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  m_vocamor.root.writeFile(kFolder + "/1.txt", iconvRecode("UTF-8", "CP1251", document(kSeaTitle, "Абзац", 2, 4)));
  m_vocamor.root.writeFile(kFolder + "/2.txt", document(kLetterTitle, "Раздел", 2, 4));
  m_vocamor.root.writeFile(kFolder + "/песня.mp3", "ID3 not really a song");
  m_vocamor.root.writeFile(kFolder + "/обложка.jpg", "\xFF\xD8\xFF not really a picture");
  const std::string bookmarks = m_vocamor.root.hostPath(kFolder + "/~bookmarks/kvra301.2.db");

  // A bookmark in the first document; a new run of the mode, so that the menu is the one
  // outside the bookmark window.
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", std::chrono::seconds(30)), "");
  ASSERT_EQ(spokenText(nextText()), kSeaTitle);
  ASSERT_TRUE(m_vocamor.tap("function+right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK_SET"), "");
  EXPECT_EQ(firstLine(m_vocamor.queryDatabase(bookmarks, "SELECT count(*) FROM doc_bookmarks")), "1");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  ASSERT_EQ(convertedFiles().size(), 1u);
  const std::string firstConversion = convertedFiles().front();

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(nextText(), "");
  ASSERT_NO_FATAL_FAILURE(menuTo(kMenuToDeleteFile, "MSGID_DELETE_FILE"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  // The file's name follows as speakable text.
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_WILLBE", "MSGID_DELETE_FILE", "text "}));
  ASSERT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_EXIT_MENU"), "");
  EXPECT_FALSE(m_vocamor.root.exists(kFolder + "/1.txt"));
  EXPECT_FALSE(m_vocamor.root.exists(kConverted + "/" + firstConversion));
  EXPECT_EQ(firstLine(m_vocamor.queryDatabase(bookmarks, "SELECT count(*) FROM doc_bookmarks")), "0");
  // The parameter row stays: an identical copy elsewhere may still use it.
  const std::string firstGuid = firstConversion.substr(0, firstConversion.size() - 3);
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM docparams WHERE doc_guid = '" + firstGuid + "'")), "1");
  EXPECT_TRUE(m_vocamor.root.exists(kFolder + "/2.txt"));

  // Reading goes on with the document that is left, and files of other kinds stay beside it.
  ASSERT_NE(m_vocamor.spoken("text " + kLetterTitle, std::chrono::seconds(30)), "");
  ASSERT_EQ(convertedFiles().size(), 1u);
  const std::string secondGuid = convertedFiles().front().substr(0, 32);
  ASSERT_NO_FATAL_FAILURE(menuTo(kMenuToDeleteAll, "MSGID_DELETE_ALL_REC"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_WILLBE", "MSGID_DELETE_ALL_REC", "MSGID_CONFIRM_PLEASE"}));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_EXIT_MENU"), "");
  EXPECT_FALSE(m_vocamor.root.exists(kFolder + "/2.txt"));
  EXPECT_TRUE(convertedFiles().empty());
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM docparams WHERE doc_guid = '" + secondGuid + "'")), "0");
  EXPECT_EQ(m_vocamor.root.readFile(kFolder + "/песня.mp3"), "ID3 not really a song");
  EXPECT_TRUE(m_vocamor.root.exists(kFolder + "/обложка.jpg"));
}

TEST_F(TextMode, ACardWithoutDocumentsSaysSoAtEveryPlay)
{
  ASSERT_NO_FATAL_FAILURE(startAtLevel(7));
  // A DAISY navigation file is never a document, whatever its case; nor are other kinds of file.
  m_vocamor.root.writeFile(kFolder + "/песня.mp3", "ID3 not really a song");
  m_vocamor.root.writeFile(kFolder + "/NCC.HTML", "<html><body><h1>Книга</h1></body></html>");
  m_vocamor.root.writeFile(kFolder + "/заметки.md", "# Заметки");

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_NO_TEXT_FILES"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_NO_TEXT_FILES"), "");
  EXPECT_TRUE(convertedFiles().empty());
}
