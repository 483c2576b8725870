/*
 * Checks the logger's line format, its choice of file number and the way lines travel from memory
 * to the file. formatLine builds a line and buffers it; the buffer reaches the file on a flush, on
 * close or when it grows past its limit. Until startFile is called the logger leaves the disk
 * alone, and lines logged then or after a close wait in memory for the next open. Most tests use a
 * logger of their own on a fresh cTempDeviceRoot, so the first file is number 1.
 */
#include "app/log/MyLoggerBase.h"

#include "platform/wince/wince.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The name a logger gets in an empty folder: number 1, padded to five digits.
const char kLogDevice[] = "/Internal Card/RUNTIME/LOGS/LOG00001.TXT";

// A line end closing the text doesn't add an empty last line, so the result can be compared with
// the number of lines logged.
std::vector<std::string> linesOf(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LoggerLine, TimeThreadFieldAndLevelLetter)
{
  MyLoggerBase logger;
  struct LevelCase {
    int level;
    char letter;
  };
  // Levels 3 and 4 both show a blank, so the letter alone doesn't tell them apart.
  const LevelCase cases[] = {{0, '!'}, {1, 'e'}, {2, 'w'}, {3, ' '}, {4, ' '}};
  for (const LevelCase& c : cases) {
    std::string line;
    // The last argument is true in the tests that look only at the returned line, and false in
    // those that expect the line in the buffer or the file.
    logger.formatLine(line, c.level, "f: text", true);
    // The thread field is eight characters wide: "<main>" is padded with two spaces to the width
    // of a thread id in hex. One more space separates it from the level letter.
    const std::regex form(std::string(R"(^\d\d:\d\d:\d\d\.\d{3}  <main>   )") + c.letter + "  f: text$");
    EXPECT_TRUE(std::regex_match(line, form)) << c.level << " [" << line << "]";
  }

  std::string otherLine;
  DWORD otherId = 0;
  std::thread other([&] {
    otherId = GetCurrentThreadId();
    logger.formatLine(otherLine, 1, "g: from a worker", true);
  });
  // The join comes before the checks, so the worker's writes to otherId and otherLine are finished
  // when they are read.
  other.join();
  char id[16];
  std::snprintf(id, sizeof id, "%8.8x", static_cast<unsigned>(otherId));
  EXPECT_TRUE(std::regex_match(otherLine, std::regex(std::string(R"(^\d\d:\d\d:\d\d\.\d{3}  )") + id +
                                                      " e  g: from a worker$")))
      << otherLine;
}

TEST(LoggerLine, LabelledThreadUsesItsLabel)
{
  MyLoggerBase logger;
  std::string line;
  std::thread labelled([&] {
    // The label is passed already padded to the eight characters of the field; with it, a worker's
    // line has the same form as one from the main thread.
    logger.setThreadLabel(GetCurrentThreadId(), "<main>  ");
    logger.formatLine(line, 2, "h: labelled", true);
  });
  labelled.join();
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(^\d\d:\d\d:\d\d\.\d{3}  <main>   w  h: labelled$)"))) << line;
}

TEST(LoggerNumbering, OneAboveTheHighestPlainOrZippedLog)
{
  struct NumberCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    uint64_t expected;
  };
  // The result is the highest number plus one, and gaps aren't filled: 3, 7, 12 and 20 give 21. In
  // the third case only LOG00004.TXT counts; another extension, a lower-case "log", a name without
  // clean digits or a folder is passed over, giving 5. The last case is 2^32, where a 32-bit
  // number would wrap to 0.
  const NumberCase cases[] = {
      {"empty folder", {}, {}, 1},
      {"plain and zipped, any case of extension",
       {"LOG00007.TXT", "LOG00003.TXT", "LOG00012.ZIP", "LOG00020.txt"}, {}, 21},
      {"other names and folders do not count",
       {"LOG00004.TXT", "LOG00090.BAK", "LOG9X.TXT", "log00050.TXT", "LOG.TXT", "LOG-7.TXT", "ERROR.LOG"},
       {"LOG00060.TXT"}, 5},
      {"numbers beyond 32 bits", {"LOG4294967296.ZIP"}, {}, 4294967297ull},
  };
  for (const NumberCase& c : cases) {
    cTempDeviceRoot root;
    root.makeDir("/Internal Card/RUNTIME/LOGS");
    for (const std::string& file : c.files) root.writeFile("/Internal Card/RUNTIME/LOGS/" + file, "x");
    for (const std::string& folder : c.folders) root.makeDir("/Internal Card/RUNTIME/LOGS/" + folder);
    EXPECT_EQ(MyLoggerBase::nextLogNumber(), c.expected) << c.name;
  }
}

TEST(LoggerNumbering, AMissingFolderGivesOneAndNumberingCreatesNoLogsFolder)
{
  cTempDeviceRoot root;
  root.remove("/Internal Card/RUNTIME");
  EXPECT_EQ(MyLoggerBase::nextLogNumber(), 1u);
  // Asking for a number puts back the RUNTIME folder but leaves LOGS out.
  EXPECT_TRUE(root.exists("/Internal Card/RUNTIME"));
  EXPECT_FALSE(root.exists("/Internal Card/RUNTIME/LOGS"));
}

TEST(LoggerFile, NothingIsTouchedUntilStarted)
{
  cTempDeviceRoot root;
  MyLoggerBase logger;
  std::string line;
  // Logged before there is a file: the line must wait in memory and come out ahead of the "Opened"
  // line.
  logger.formatLine(line, 0, "early: line", false);
  logger.flushBuffer();
  // Before startFile an open has no effect: the folder isn't created and there is no current file
  // name.
  logger.open(false);
  EXPECT_FALSE(root.exists("/Internal Card/RUNTIME/LOGS"));
  EXPECT_EQ(logger.currentFileName(), "");

  logger.startFile();
  EXPECT_EQ(logger.currentFileName(), kLogDevice);
  const std::vector<std::string> lines = linesOf(root.readFile(kLogDevice));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("early: line"), std::string::npos);
  char opened[64];
  std::snprintf(opened, sizeof opened, "Opened by tid 0x%8.8x (%u decimal)",
                static_cast<unsigned>(GetCurrentThreadId()), static_cast<unsigned>(GetCurrentThreadId()));
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(^\d\d:\d\d:\d\d\.\d{3}  <main>   !  Opened by .*$)"))) << lines[1];
  // Compared as plain text, since the parentheses in it would have a meaning in a regular
  // expression.
  EXPECT_EQ(lines[1].substr(lines[1].find("Opened by")), opened);
}

TEST(LoggerFile, BufferReachesTheFileOnFlushAboveTheLimitAndOnClose)
{
  cTempDeviceRoot root;
  MyLoggerBase logger;
  logger.startFile();
  const size_t openedSize = root.readFile(kLogDevice).size();
  std::string line;
  logger.formatLine(line, 3, "a: buffered", false);
  // The size hasn't changed, so the line is still only in the buffer.
  EXPECT_EQ(root.readFile(kLogDevice).size(), openedSize);
  logger.flushBuffer();
  EXPECT_NE(root.readFile(kLogDevice).find("a: buffered"), std::string::npos);

  // The file grows by itself first with the line that takes the buffer above 32767 bytes.
  const size_t flushedSize = root.readFile(kLogDevice).size();
  // With its 26 characters of time, thread and level, its own text and the line end, each line
  // takes 1032 or 1033 bytes. 31 lines make 32013 bytes, and the 32nd takes the sum to 33046,
  // above the limit. The bound of 100 ends the loop if nothing is ever written.
  const std::string chunk(1000, 'x');
  size_t buffered = 0;
  size_t lastLine = 0;
  for (int i = 0; i < 100 && root.readFile(kLogDevice).size() == flushedSize; ++i) {
    logger.formatLine(line, 4, "b: " + std::to_string(i) + " " + chunk, false);
    // One more for the line end, which the file has and the returned string doesn't.
    lastLine = line.size() + 1;
    buffered += lastLine;
  }
  EXPECT_GT(buffered, 32767u);
  // Without the last line the buffer was still within the limit, so the write came neither early
  // nor late.
  EXPECT_LE(buffered - lastLine, 32767u);
  EXPECT_EQ(root.readFile(kLogDevice).size(), flushedSize + buffered);

  logger.formatLine(line, 1, "c: before close", false);
  logger.close();
  EXPECT_EQ(logger.currentFileName(), "");
  EXPECT_NE(root.readFile(kLogDevice).find("c: before close"), std::string::npos);
}

TEST(LoggerFile, LinesLoggedWhileClosedComeBeforeTheNewOpenedLine)
{
  cTempDeviceRoot root;
  MyLoggerBase logger;
  logger.startFile();
  logger.close();
  std::string line;
  logger.formatLine(line, 1, "d: while closed", false);
  logger.flushBuffer();
  logger.open(false);
  // Neither the flush nor open(false) reopens a closed log; the line stays in memory until
  // open(true).
  EXPECT_EQ(root.readFile(kLogDevice).find("d: while closed"), std::string::npos);

  logger.open(true);
  const std::vector<std::string> lines = linesOf(root.readFile(kLogDevice));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("Opened by tid"), std::string::npos);
  EXPECT_NE(lines[1].find("d: while closed"), std::string::npos);
  EXPECT_NE(lines[2].find("Opened by tid"), std::string::npos);
  // Reopening goes on with the same file and number, adding after the first "Opened" line instead
  // of starting over.
  EXPECT_EQ(logger.logNumber(), 1u);
}

TEST(LoggerFile, EachStartTakesTheNextNumber)
{
  cTempDeviceRoot root;
  {
    // The inner scope destroys the first logger before the second one starts; its file stays and
    // pushes the number to 2.
    MyLoggerBase first;
    first.startFile();
  }
  MyLoggerBase second;
  second.startFile();
  EXPECT_EQ(second.currentFileName(), "/Internal Card/RUNTIME/LOGS/LOG00002.TXT");
  EXPECT_TRUE(root.exists(kLogDevice));
}

TEST(LoggerFile, AFailedOpenIsRetriedByTheNextFlush)
{
  cTempDeviceRoot root;
  // A plain file in place of the folder makes creating the log fail, which shows as an empty
  // current file name.
  root.writeFile("/Internal Card/RUNTIME/LOGS", "a file where the folder belongs");
  MyLoggerBase logger;
  logger.startFile();
  EXPECT_EQ(logger.currentFileName(), "");
  std::string line;
  logger.formatLine(line, 1, "e: kept in memory", false);

  root.remove("/Internal Card/RUNTIME/LOGS");
  root.makeDir("/Internal Card/RUNTIME/LOGS");
  // No second startFile is needed: once the folder can be used, a flush opens the file and writes
  // what was kept.
  logger.flushBuffer();
  char name[64];
  // The number comes from the logger, so the test doesn't depend on whether the failed attempt
  // used one up.
  std::snprintf(name, sizeof name, "/Internal Card/RUNTIME/LOGS/LOG%.5llu.TXT",
                static_cast<unsigned long long>(logger.logNumber()));
  EXPECT_EQ(logger.currentFileName(), name);
  const std::string text = root.readFile(name);
  EXPECT_NE(text.find("e: kept in memory"), std::string::npos);
  EXPECT_NE(text.find("Opened by tid"), std::string::npos);
}

TEST(LoggerFile, MemoryWhileClosedKeepsTheNewestLines)
{
  cTempDeviceRoot root;
  MyLoggerBase logger;
  std::string line;
  const std::string chunk(1000, 'y');
  // Each line is longer than 1000 bytes, so this count overruns the limit by about a hundred lines
  // and the oldest have to go.
  const size_t count = MyLoggerBase::kClosedBufferLimit / 1000 + 100;
  for (size_t i = 0; i < count; ++i) logger.formatLine(line, 3, "n" + std::to_string(i) + ": " + chunk, false);
  logger.startFile();
  const std::string text = root.readFile(kLogDevice);
  // The margin leaves room for the "Opened" line that startFile adds to the kept text.
  EXPECT_LE(text.size(), MyLoggerBase::kClosedBufferLimit + 2000);
  EXPECT_EQ(text.find("n0: "), std::string::npos);
  EXPECT_NE(text.find("n" + std::to_string(count - 1) + ": "), std::string::npos);
}

TEST(LoggerFile, LinesOfManyThreadsNeverInterleave)
{
  cTempDeviceRoot root;
  MyLoggerBase logger;
  logger.startFile();
  constexpr int kThreads = 4;
  // 8000 lines of more than 70 bytes pass the buffer limit many times, so the file is written
  // while other threads are still logging.
  constexpr int kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&logger, t] {
      std::string line;
      for (int i = 0; i < kLines; ++i) {
        logger.formatLine(line, 4, "w" + std::to_string(t) + ": line " + std::to_string(i) + std::string(40, 'z'), false);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  logger.close();
  // The workers have no label, so the thread field is the eight-digit id. A line cut or mixed with
  // another one fails the match.
  const std::regex form(R"(^\d\d:\d\d:\d\d\.\d{3}  [0-9a-f]{8}    w\d: line \d+z{40}$)");
  size_t matched = 0;
  for (const std::string& line : linesOf(root.readFile(kLogDevice))) {
    if (line.find("Opened by") != std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(line, form)) << line;
    ++matched;
  }
  // Lines are counted whether they match or not, so this finds lines that were lost or split.
  EXPECT_EQ(matched, static_cast<size_t>(kThreads * kLines));
}

}  // namespace
