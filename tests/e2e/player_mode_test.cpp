// The player mode as a listener meets it: tones in MP3, FLAC, OGG and M4A on the card are
// walked file by file and folder by folder and played to their ends one after another; the
// place is kept per card across a restart, with the short-offset rule; and an M3U playlist of
// the card's own files is offered among them and plays the file it names.
// Names written in any script are said in their own words.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e_steps;

const std::string kCard = "/External Card";

// A mono tone made by ffmpeg at a path relative to the card.
struct sTone {
  std::string path;
  int hz;
  int seconds;
  std::string codec;
};

// The folder part of a path relative to the card.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The transcript line of a file of the card playing from `offsetMs`.
std::string playedLine(const std::string& path, int offsetMs)
{
  return "file " + kCard + "/" + path + " from " + std::to_string(offsetMs) + " ms";
}

// The first line of a query's output, without its line end.
class PlayerMode : public ::testing::Test {
protected:
  // Starts in the player mode at a navigation level (1 folders, 2 files) with the card in.
  void startWithCard(int level)
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 1}, {"mp3_pass_by", level}}, "MSGID_MODE_PLAYER"));
    ASSERT_TRUE(m_vocamor.insertCard());
  }

  void writeTones(const std::vector<sTone>& tones)
  {
    for (const sTone& tone : tones) {
      const std::string device = kCard + "/" + tone.path;
      m_vocamor.root.makeDir(kCard + "/" + folderOf(tone.path));
      const std::vector<std::string> head = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "sine=frequency=" + std::to_string(tone.hz) +
                                                 ":sample_rate=22050:duration=" + std::to_string(tone.seconds),
                                             "-ac", "1", "-c:a"};
      auto made = [&](const std::string& codec) {
        std::vector<std::string> arguments = head;
        arguments.push_back(codec);
        arguments.push_back(m_vocamor.root.hostPath(device));
        return runProgram(arguments);
      };
      // An ffmpeg without the Vorbis encoder still writes OGG files, with Opus inside.
      const bool ok = made(tone.codec) || (tone.codec == "libvorbis" && made("libopus"));
      ASSERT_TRUE(ok) << "ffmpeg could not make " << device;
    }
  }

  // The path (relative to the card) of the next file that starts to play, and where it starts
  // in `offsetMs`; the whole line when it is no file of the card, "" when none started in time.
  std::string nextPlayed(int* offsetMs = nullptr)
  {
    const std::string line = m_vocamor.spoken("file ");
    const std::string prefix = "file " + kCard + "/";
    const size_t from = line.rfind(" from ");
    if (line.rfind(prefix, 0) != 0 || from == std::string::npos) return line;
    if (offsetMs) *offsetMs = std::atoi(line.c_str() + from + 6);
    return line.substr(prefix.size(), from - prefix.size());
  }

  // Play while a file plays tells its place and its length and goes on playing it; whether
  // the length said is `totalItem` (the number of seconds).
  void expectLengthSaid(const std::string& path, const std::string& totalItem)
  {
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_NE(m_vocamor.spoken("MSGID_COMMON_TIME"), "") << path;
    EXPECT_TRUE(m_vocamor.speaks({totalItem})) << path;
    ASSERT_EQ(nextPlayed(), path);
  }

  // Switches the program off with a restart (exit code 2) and starts it again on the same
  // device root with the card in.
  void restart()
  {
    ASSERT_TRUE(m_vocamor.restartBySwitchOff());
    ASSERT_TRUE(m_vocamor.insertCard());
  }

  cVocamorProcess m_vocamor;
};

// Four formats in two folders. Long enough that none ends while the test steps through them;
// each of its own length, so that the length said names the file that plays.
struct sWalkFile {
  sTone tone;
  std::string totalItem;
};

const std::vector<sWalkFile> kWalkFiles = {
    {{"Музыка/Утро/Ля.mp3", 440, 20, "libmp3lame"}, "MSGID_20"},
    {{"Музыка/Утро/Си.flac", 494, 30, "flac"}, "MSGID_30"},
    {{"Музыка/Вечер/До.ogg", 523, 40, "libvorbis"}, "MSGID_40"},
    {{"Музыка/Вечер/Ре.m4a", 587, 50, "aac"}, "MSGID_50"},
};

}  // namespace

TEST_F(PlayerMode, WalksTheFormatsFileByFileAndFolderByFolder)
{
  ASSERT_NO_FATAL_FAILURE(startWithCard(2));
  std::vector<sTone> tones;
  for (const sWalkFile& file : kWalkFiles) tones.push_back(file.tone);
  ASSERT_NO_FATAL_FAILURE(writeTones(tones));
  auto lengthOf = [](const std::string& path) {
    for (const sWalkFile& file : kWalkFiles)
      if (file.tone.path == path) return file.totalItem;
    return std::string("<not a file of the card>");
  };

  // File by file through the whole card. The file system's listing order decides which file
  // and which folder come first, so the walk learns the order and checks its shape: every
  // file once, the files of a folder together.
  ASSERT_TRUE(m_vocamor.tap("play"));
  std::vector<std::string> order = {nextPlayed()};
  for (;;) {
    SCOPED_TRACE("at " + order.back());
    ASSERT_NO_FATAL_FAILURE(expectLengthSaid(order.back(), lengthOf(order.back())));
    if (order.size() == kWalkFiles.size()) break;
    ASSERT_TRUE(m_vocamor.tap("right"));
    order.push_back(nextPlayed());
  }
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), kWalkFiles.size());
  EXPECT_EQ(folderOf(order[0]), folderOf(order[1]));
  EXPECT_EQ(folderOf(order[2]), folderOf(order[3]));
  EXPECT_NE(folderOf(order[1]), folderOf(order[2]));

  // The level's edge keeps the file; then the level of folders, whose steps land on the first
  // file of the neighbouring folder.
  struct sStep {
    const char* key;
    const char* said;  // a message before the file, or nullptr
    size_t file;       // index in the walk order
  };
  const std::vector<sStep> steps = {
      {"right", "MSGID_LAST_FILE", 3},       {"left", nullptr, 2},
      {"up", "MSGID_PASS_BY_FOLDERS", 2},    {"left", nullptr, 0},
      {"left", "MSGID_FIRST_FOLDER", 0},     {"right", nullptr, 2},
      {"right", "MSGID_LAST_FOLDER", 2},     {"down", "MSGID_PASS_BY_FILES", 2},
      {"right", nullptr, 3},
  };
  for (const sStep& step : steps) {
    SCOPED_TRACE(std::string(step.key) + " to " + order[step.file]);
    ASSERT_TRUE(m_vocamor.tap(step.key));
    if (step.said) {
      ASSERT_NE(m_vocamor.spoken(step.said), "");
    }
    ASSERT_EQ(nextPlayed(), order[step.file]);
  }
}

TEST_F(PlayerMode, PlaysEveryFileToItsEndAndStoresTheBeginningWhenAllHavePlayed)
{
  ASSERT_NO_FATAL_FAILURE(startWithCard(1));
  const std::vector<sTone> tones = {{"Музыка/Утро/Ля.mp3", 440, 3, "libmp3lame"},
                                    {"Музыка/Утро/Си.flac", 494, 2, "flac"},
                                    {"Музыка/Вечер/До.ogg", 523, 4, "libvorbis"},
                                    {"Музыка/Вечер/Ре.m4a", 587, 3, "aac"}};
  ASSERT_NO_FATAL_FAILURE(writeTones(tones));

  ASSERT_TRUE(m_vocamor.tap("play"));
  std::vector<std::string> order;
  for (size_t i = 0; i < tones.size(); ++i) {
    int offsetMs = -1;
    order.push_back(nextPlayed(&offsetMs));
    EXPECT_EQ(offsetMs, 0) << order.back();
  }
  ASSERT_NE(m_vocamor.spoken("MSGID_PLAY_COMPLETED"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  std::set<std::string> all;
  for (const sTone& tone : tones) all.insert(tone.path);
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), all);
  EXPECT_EQ(folderOf(order[0]), folderOf(order[1]));
  EXPECT_EQ(folderOf(order[2]), folderOf(order[3]));
  for (const std::string& line : m_vocamor.transcript.allLines()) EXPECT_EQ(line.find("MSGID_ERROR"), std::string::npos);

  // The next Play begins at the card's first file.
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT path, offset FROM last_played_mp3")), order[0] + "|0");
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_EQ(m_vocamor.spoken("file "), playedLine(order[0], 0));
}

namespace {

// How long a file plays before Stop, and what is stored for it: below 20 s the file's
// beginning, from there on the place reached less one second.
struct sResumeCase {
  const char* name;
  unsigned playMs;
  bool fromBeginning;
};

void PrintTo(const sResumeCase& resumeCase, std::ostream* out) { *out << resumeCase.name; }

class PlayerResume : public PlayerMode, public ::testing::WithParamInterface<sResumeCase> {};

}  // namespace

TEST_P(PlayerResume, AfterARestartTheCardPlaysOnFromItsStoredPlace)
{
  const sResumeCase& param = GetParam();
  ASSERT_NO_FATAL_FAILURE(startWithCard(2));
  const std::vector<sTone> tones = {{"Музыка/Вечер/До.ogg", 523, 40, "libvorbis"},
                                    {"Музыка/Вечер/Ре.m4a", 587, 40, "aac"}};
  ASSERT_NO_FATAL_FAILURE(writeTones(tones));

  // The second file of the folder, so that the place found again is no first file.
  ASSERT_TRUE(m_vocamor.tap("play"));
  const std::string first = nextPlayed();
  ASSERT_TRUE(m_vocamor.tap("right"));
  const std::string second = nextPlayed();
  ASSERT_NE(second, first);
  ASSERT_TRUE(second == tones[0].path || second == tones[1].path) << second;
  const std::optional<std::time_t> started = m_vocamor.boardSeconds();
  ASSERT_TRUE(started.has_value());
  // The clock tells whole seconds: one more makes sure `playMs` have passed since the start.
  if (param.playMs > 0) {
    ASSERT_NO_FATAL_FAILURE(waitProgramTime(m_vocamor, *started, param.playMs + 1000));
  }
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");

  const std::string row = firstLine(m_vocamor.query("SELECT path, offset, length(media_guid) FROM last_played_mp3"));
  const size_t bar = row.find('|');
  const size_t bar2 = row.rfind('|');
  ASSERT_TRUE(bar != std::string::npos && bar2 > bar) << row;
  EXPECT_EQ(row.substr(0, bar), second);
  EXPECT_EQ(row.substr(bar2 + 1), "32") << "stored under the card's id";
  const int stored = std::stoi(row.substr(bar + 1, bar2 - bar - 1));
  if (param.fromBeginning) {
    EXPECT_EQ(stored, 0);
  } else {
    // The place reached, less a second. It may lag the clock by what a busy machine left the
    // player's buffers short, so the clock only tells that it is past the first 20 s.
    EXPECT_GE(stored, 20000 - 1000);
    EXPECT_LE(stored, 40000 - 1000);
  }

  ASSERT_NO_FATAL_FAILURE(restart());
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_EQ(m_vocamor.spoken("file "), playedLine(second, stored));
}

INSTANTIATE_TEST_SUITE_P(, PlayerResume,
                         ::testing::Values(sResumeCase{"StoppedAtOnce", 0, true},
                                           sResumeCase{"StoppedAfterAFewSeconds", 8000, true},
                                           sResumeCase{"StoppedAfterTwentyFiveSeconds", 25000, false}),
                         [](const ::testing::TestParamInfo<sResumeCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerMode, OffersAPlaylistOfTheCardsFilesAndPlaysTheFileItNames)
{
  ASSERT_NO_FATAL_FAILURE(startWithCard(2));
  // The playlist's folder holds it and files the player does not offer: lists that do not load
  // (no "#EXTM3U", no entry) and a kind of file it does not play. The file named lies below,
  // so that the walk meets the playlist first whatever the listing order.
  const std::string folder = kCard + "/Playlists";
  m_vocamor.root.writeFile(folder + "/tone.m3u", "#EXTM3U\r\n#EXTINF:30,Tone\r\nTones/la.flac\r\n");
  m_vocamor.root.writeFile(folder + "/plain.m3u", "Tones/la.flac\r\n");
  m_vocamor.root.writeFile(folder + "/empty.m3u", "#EXTM3U\r\n");
  m_vocamor.root.writeFile(folder + "/book.lkf", std::string(4096, '\x5a'));
  ASSERT_NO_FATAL_FAILURE(writeTones({{"Playlists/Tones/la.flac", 440, 30, "flac"}}));

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_EQ(nextPlayed(), "Playlists/tone.m3u");
  // The length said is the named file's: what plays is the file, not the list's text.
  ASSERT_NO_FATAL_FAILURE(expectLengthSaid("Playlists/tone.m3u", "MSGID_30"));
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_EQ(nextPlayed(), "Playlists/Tones/la.flac");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_LAST_FILE"), "");
  // At the last file the step goes nowhere and the file plays on.
  ASSERT_EQ(nextPlayed(), "Playlists/Tones/la.flac");
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_EQ(nextPlayed(), "Playlists/tone.m3u");
  for (const std::string& line : m_vocamor.transcript.allLines()) EXPECT_EQ(line.find("MSGID_ERROR"), std::string::npos);
}

// Folder and file names in Latin letters with accents, with a dash, and in Cyrillic: each is
// said by the one speakable conversion, as the card holds it (the accents as base letters),
// whichever way the listener meets it: stepping from file to file, or asking where it is.
TEST_F(PlayerMode, NamesWithAccentsDashesAndCyrillicAreSaidInTheirOwnWords)
{
  ASSERT_NO_FATAL_FAILURE(startWithCard(2));
  ASSERT_NO_FATAL_FAILURE(writeTones({{"Café Müller/Été — über.mp3", 440, 20, "libmp3lame"},
                                      {"Сказки/Ёлка.mp3", 494, 20, "libmp3lame"}}));
  // The card's listing order puts "Café Müller" before "Сказки".
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("file "), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  EXPECT_TRUE(m_vocamor.speaks({"MSGID_FOLDER", "text  Сказки", "MSGID_FILE", "text Ёлка.mp3",
                                "file /External Card/Сказки/Ёлка.mp3"}));
  ASSERT_TRUE(m_vocamor.tap("left"));
  EXPECT_TRUE(m_vocamor.speaks({"MSGID_FOLDER", "text  Cafe Muller", "MSGID_FILE", "text Ete — uber.mp3", "file "}));
  // Play while it plays: the file's name in its spoken form, then the time.
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_TRUE(m_vocamor.speaks({"MSGID_FILE", "text  Ete — uber точка  эм пи три"}));
  ASSERT_NE(m_vocamor.spoken("MSGID_COMMON_TIME"), "");
}
