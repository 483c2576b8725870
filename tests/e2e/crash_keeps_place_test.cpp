// A crash or a power cut while a reader plays costs at most a minute of listening: a talking
// book switched to by JoystickRight, a DAISY book, a text document and the player's audio file
// each play for over a minute of program time, the program dies (SIGKILL, as a power cut; SIGSEGV under the device's
// launcher, which starts it again), and each reader opens its book again at most a minute behind
// where it was, the switched-to book being the one the medium opens.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/launched_vocamor.h"
#include "tests/e2e/text_documents_steps.h"
#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cDaisyBookMaker.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace crash_keeps_place {

using namespace e2e_steps;

const std::string kTalkingFolder = "/External Card/Books";
const std::string kDaisyFolder = "/External Card/DAISY/sea";
const std::string kDocumentName = "Дорога.txt";
// Long enough that nothing ends on its own while it is listened to.
constexpr int kSoundMs = 300000;
constexpr int kSentences = 400;
// Over a minute of program time, run at a quick pace so that the host waits seconds.
constexpr unsigned kListenMs = 90000;
constexpr unsigned kQuickScale = 20;
// The most a crash may cost.
constexpr int kMostLostMs = 60000;

cBookvaneMaker::Options talkingBook(const std::string& name, const std::string& title)
{
  cBookvaneMaker::Options options;
  options.name = name;
  options.title = title;
  options.fragments = 1;
  options.fragmentMs = kSoundMs;
  return options;
}

// "file <path> from " of what a reader plays.
std::string playedPrefix(const std::string& path) { return "file " + path + " from "; }

// The start offset of a "file <path> from N ms" line of `path`; none for another line.
std::optional<int> playedFrom(const std::string& line, const std::string& path)
{
  const std::string prefix = playedPrefix(path);
  if (line.rfind(prefix, 0) != 0) return std::nullopt;
  return std::stoi(line.substr(prefix.size()));
}

// A sentence of the document: "Строка N: ...", one line each.
std::string documentText()
{
  std::string text;
  for (int n = 1; n <= kSentences; ++n)
    text += "Строка " + std::to_string(n) + ": мы идём долгой дорогой через тёмный лес и широкое поле.\r\n";
  return text;
}

// The number of a document sentence heard in `line`; none for another line.
std::optional<int> sentenceNumber(const std::string& line)
{
  static const std::regex kSentence("^Строка ([0-9]+):");
  const std::optional<std::string> text = spokenText(line);
  std::smatch match;
  if (!text || !std::regex_search(*text, match, kSentence)) return std::nullopt;
  return std::stoi(match[1].str());
}

enum class eCrash { eSigkill, eSigsegv };

class CrashKeepsPlace : public ::testing::TestWithParam<eCrash> {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_vocamor.setSetting("control_mode", 0));
    ASSERT_TRUE(m_vocamor.setSetting("play_mode", 0));
    ASSERT_TRUE(m_vocamor.setSetting("book_pass_by", 2));
    if (GetParam() == eCrash::eSigkill) {
      ASSERT_TRUE(m_vocamor.start());
    } else {
      m_launched = std::make_unique<cLaunchedVocamor>(m_vocamor);
      ASSERT_TRUE(m_launched->start());
      ASSERT_TRUE(m_vocamor.control.connect(m_launched->socket()));
      m_program = m_launched->program();
      ASSERT_GT(m_program, 0);
    }
    ASSERT_TRUE(m_vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));
    ASSERT_TRUE(m_vocamor.insertCard());
    cBookvaneMaker::write(m_vocamor.root.hostPath(kTalkingFolder), talkingBook("Kolobok", "Колобок"));
    m_teremok = cBookvaneMaker::write(m_vocamor.root.hostPath(kTalkingFolder), talkingBook("Teremok", "Теремок"));
    cDaisyBookMaker::Options daisy;
    daisy.title = "Sea stories";
    daisy.clips = 2;
    daisy.audioFiles = 2;
    daisy.clipMs = kSoundMs;
    m_daisy = cDaisyBookMaker::write(m_vocamor.root.hostPath(kDaisyFolder), daisy);
    m_vocamor.root.writeFile(kDocumentsFolder + "/" + kDocumentName, documentText());
  }

  // Lets playback go on for kListenMs of program time from when it was heard to start, at a
  // quick pace; `played` is then the program time since (in the board clock's whole seconds).
  void listen(std::time_t since, int& playedMs)
  {
    ASSERT_TRUE(m_vocamor.changeTimeScale(kQuickScale));
    ASSERT_NO_FATAL_FAILURE(waitProgramTime(m_vocamor, since, kListenMs + 1000));
    const std::optional<std::time_t> now = m_vocamor.boardSeconds();
    ASSERT_TRUE(now.has_value());
    playedMs = static_cast<int>(*now - since) * 1000;
  }

  // The crash of the parameter, and the program started again (by the test after SIGKILL, by
  // the launcher after SIGSEGV) in the mode it was in, with the card in.
  void crashAndStartAgain(const std::string& mode)
  {
    if (GetParam() == eCrash::eSigkill) {
      m_vocamor.powerLoss();
      ASSERT_TRUE(m_vocamor.start());
    } else {
      ASSERT_EQ(::kill(m_program, SIGSEGV), 0);
      const pid_t next = m_launched->program(m_program);
      ASSERT_GT(next, 0);
      m_program = next;
      ASSERT_TRUE(m_vocamor.control.connect(m_launched->socket()));
      ASSERT_NE(m_vocamor.spoken("MSGID_RESTARTED_AFTER_FAULT", cLaunchedVocamor::kRestartBound), "");
    }
    ASSERT_TRUE(m_vocamor.speaks({"MSGID_SIVRA_READY", mode}));
    ASSERT_TRUE(m_vocamor.insertCard());
  }

  // Play opens the audio file `path` again; its offset lies at most a minute (and the clock's
  // rounding) behind the `playedMs` of program time it had played from `fromMs` before the crash,
  // and not past them.
  void expectReopened(const std::string& path, int fromMs, int playedMs)
  {
    ASSERT_TRUE(m_vocamor.tap("play"));
    const std::string line = m_vocamor.spoken("file ", kLong);
    const std::optional<int> offset = playedFrom(line, path);
    ASSERT_TRUE(offset.has_value()) << line;
    EXPECT_GE(*offset, fromMs + playedMs - 1000 - kMostLostMs) << line;
    EXPECT_LE(*offset, fromMs + playedMs + 2000) << line;
    ASSERT_TRUE(m_vocamor.tap("stop"));
    ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  }

  cVocamorProcess m_vocamor;
  std::unique_ptr<cLaunchedVocamor> m_launched;
  pid_t m_program = 0;
  cBookvaneMaker::Book m_teremok;
  cDaisyBookMaker::Book m_daisy;
};

TEST_P(CrashKeepsPlace, EachReaderOpensItsBookAtMostAMinuteBehindWhereItWas)
{
  // A talking book, left for the next one by JoystickRight at the level of books.
  const std::string teremok = kTalkingFolder + "/Teremok/" + m_teremok.fragmentNames.at(0);
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(playedPrefix(kTalkingFolder + "/Kolobok/01.mp3") + "0 ms"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(playedPrefix(teremok) + "0 ms"), "");
  std::optional<std::time_t> started = m_vocamor.boardSeconds();
  ASSERT_TRUE(started.has_value());
  int playedMs = 0;
  ASSERT_NO_FATAL_FAILURE(listen(*started, playedMs));
  ASSERT_NO_FATAL_FAILURE(crashAndStartAgain("MSGID_MODE_BOOKS"));
  ASSERT_NO_FATAL_FAILURE(expectReopened(teremok, 0, playedMs));

  // A DAISY book.
  const std::string clip = kDaisyFolder + "/" + m_daisy.audioFiles.at(0);
  const int clipBegin = static_cast<int>(m_daisy.clips.at(0).beginMs);
  ASSERT_NO_FATAL_FAILURE(walk(m_vocamor, {{"down", {"MSGID_MODE_INTERNET"}}, {"down", {"MSGID_MODE_DAISY"}}}));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(playedPrefix(clip) + std::to_string(clipBegin) + " ms", kLong), "");
  started = m_vocamor.boardSeconds();
  ASSERT_TRUE(started.has_value());
  ASSERT_NO_FATAL_FAILURE(listen(*started, playedMs));
  ASSERT_NO_FATAL_FAILURE(crashAndStartAgain("MSGID_MODE_DAISY"));
  ASSERT_NO_FATAL_FAILURE(expectReopened(clip, clipBegin, playedMs));

  // A text document: the sentences heard, each with the board's clock when it was heard.
  ASSERT_NO_FATAL_FAILURE(walk(m_vocamor, {{"down", {"MSGID_MODE_SYNTH"}}}));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_SUCCESSFULLY", kLong), "");
  ASSERT_TRUE(m_vocamor.changeTimeScale(kQuickScale));
  std::vector<std::pair<int, std::time_t>> heard;
  for (;;) {
    const std::string line = m_vocamor.nextSpokenText(kLong);
    const std::optional<std::time_t> now = m_vocamor.boardSeconds();
    ASSERT_TRUE(now.has_value());
    if (const std::optional<int> number = sentenceNumber(line)) heard.emplace_back(*number, *now);
    ASSERT_FALSE(line.empty()) << "the reading stopped";
    if (!heard.empty() && (*now - heard.front().second) * 1000 > static_cast<std::time_t>(kListenMs)) break;
  }
  const std::time_t crashed = m_vocamor.boardSeconds().value_or(heard.back().second);
  ASSERT_NO_FATAL_FAILURE(crashAndStartAgain("MSGID_MODE_SYNTH"));
  // The sentence being read a minute before the crash (and a second for the clock's rounding).
  int minuteBefore = heard.front().first;
  for (const auto& [number, when] : heard)
    if ((crashed - when) * 1000 >= kMostLostMs + 1000) minuteBefore = number;
  ASSERT_TRUE(m_vocamor.tap("play"));
  std::optional<int> reopened;
  while (!reopened) {
    const std::string line = m_vocamor.nextSpokenText(kLong);
    ASSERT_FALSE(line.empty()) << "no sentence was read";
    reopened = sentenceNumber(line);
  }
  EXPECT_GE(*reopened, minuteBefore);
  EXPECT_GT(*reopened, 1);
  EXPECT_LE(*reopened, heard.back().first + 1);
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");

  // The player, on the first audio file of the card (all of them play for minutes).
  ASSERT_NO_FATAL_FAILURE(walk(m_vocamor, {{"down", {"MSGID_MODE_FM"}}, {"down", {"MSGID_MODE_PLAYER"}}}));
  ASSERT_TRUE(m_vocamor.tap("play"));
  const std::string first = m_vocamor.spoken("file ", kLong);
  const size_t from = first.rfind(" from 0 ms");
  ASSERT_NE(from, std::string::npos) << first;
  const std::string file = first.substr(5, from - 5);
  started = m_vocamor.boardSeconds();
  ASSERT_TRUE(started.has_value());
  ASSERT_NO_FATAL_FAILURE(listen(*started, playedMs));
  ASSERT_NO_FATAL_FAILURE(crashAndStartAgain("MSGID_MODE_PLAYER"));
  ASSERT_NO_FATAL_FAILURE(expectReopened(file, 0, playedMs));
}

INSTANTIATE_TEST_SUITE_P(, CrashKeepsPlace, ::testing::Values(eCrash::eSigkill, eCrash::eSigsegv),
                         [](const ::testing::TestParamInfo<eCrash>& info) {
                           return std::string(info.param == eCrash::eSigkill ? "PowerCut" : "FatalSignal");
                         });

}  // namespace crash_keeps_place
