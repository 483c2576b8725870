/*
 * Checks the logging calls, the threshold with its file, and the sinks handed to libraries. Most
 * tests read the lines back from a cLogCapture, with level and text; one goes through the
 * program's logger into a real file. The threshold is shared by the whole program, so tests that
 * need a certain value set it before they log.
 */
#include "app/log/sdlog.h"

#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog_level.h"
#include "app/log/sdlog_sinks.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The program logger's first file in a fresh root.
const char kSdLogDevice[] = "/Internal Card/RUNTIME/LOGS/LOG00001.TXT";

// Whether a line of `level`, written by each call, passes the threshold.
TEST(SdlogThreshold, EachCallIsWrittenUpToTheThreshold)
{
  cLogCapture capture;
  // At 0 only sdlog_always passes; 5 lets through nothing that 4 doesn't.
  for (int threshold = 0; threshold <= 5; ++threshold) {
    sdlog_set_level(threshold);
    capture.clear();
    sdlog_always("always");
    sdlog_error("error");
    sdlog_warning("warning");
    sdlog_message("message");
    sdlog_debug("debug");
    sdlog_error_if(1, "if-set");
    sdlog_error_if(0, "if-clear");
    sdlog_print("print");
    // sdlog_error_if is an error only when its condition is non-zero: 1 gives level 1, and 0 gives
    // an ordinary message at level 3. No text contains another, so each count finds just its own
    // line.
    const std::pair<const char*, int> expected[] = {
        {"always", 0}, {"error", 1}, {"warning", 2}, {"message", 3},
        {"debug", 4},  {"if-set", 1}, {"if-clear", 3}, {"print", 3},
    };
    for (const auto& [text, level] : expected) {
      EXPECT_EQ(capture.count(text), level <= threshold ? 1u : 0u) << text << " at threshold " << threshold;
    }
  }
}

TEST(SdlogFormatting, LongTextsGrowAndPrintIsCut)
{
  cLogCapture capture;
  const std::string long300(300, 'L');
  // The bar after the long text shows that the end of the line survives. sdlog_print, by contrast,
  // keeps only the first 2048 of its 5000 characters.
  sdlog_error("%s|", long300.c_str());
  const std::string long5000(5000, 'P');
  sdlog_print("%s", long5000.c_str());
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, long300 + "|");
  EXPECT_EQ(lines[1].text, std::string(2048, 'P'));
}

TEST(SdlogFormatting, Win32ErrorNamesTheCodeFileAndLine)
{
  cLogCapture capture;
  SetLastError(5);
  // Code 0 stands for the thread's last error, set to 5 above; another code, like the 87 below, is
  // used as given.
  sdlog_win32_error(0, "file.cpp", 12, "open %s", "x");
  sdlog_win32_error(87, "other.cpp", 3, "given");
  EXPECT_TRUE(capture.contains("Error 5 in file.cpp(12). open x"));
  EXPECT_TRUE(capture.contains("Error 87 in other.cpp(3). given"));
  sdlog_set_level(0);
  sdlog_win32_error(2, "f.cpp", 1, "hidden");
  EXPECT_FALSE(capture.contains("hidden"));
}

TEST(SdlogFormatting, HexdumpIgnoresTheThresholdAndMarksTheCut)
{
  cLogCapture capture;
  sdlog_set_level(0);
  unsigned char bytes[20];
  // Multiples of 17 give bytes with two equal hex digits, 00, 11 up to ff for the first sixteen,
  // so a skipped or swapped byte is easy to see.
  for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 17);
  // 20 bytes against a maximum of 16: the dump stops after ff and ends in "...". The 3 bytes of
  // the next call fit and get no mark. Both have level 4 and are written at threshold 0.
  sdlog_hexdump(4, bytes, 20, 16, 1, "dump %d: ", 20);
  sdlog_hexdump(4, bytes, 3, 16, 0, "short: ");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, 4);
  EXPECT_EQ(lines[0].text, "dump 20: 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff...");
  EXPECT_EQ(lines[1].text, "short: 00 11 22");
}

TEST(SdlogAssert, LogsTheFixedLineAndContinues)
{
  cLogCapture capture;
  bool continued = false;
  // Must stay directly above the failing assert, since the expected text contains that line's
  // number.
  const int assertLine = __LINE__ + 1;
  SDLOG_ASSERT(0);
  continued = true;
  // A condition that holds logs nothing, so the count below stays at 1.
  SDLOG_ASSERT(continued);
  EXPECT_TRUE(continued);
  EXPECT_EQ(capture.count("SDLOG_ASSERT failed at "), 1u);
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, eLevelError);
  EXPECT_EQ(lines[0].text, std::string("SDLOG_ASSERT failed at ") + __FILE__ + "(" + std::to_string(assertLine) + "): '0'");
}

TEST(SdlogFile, TheProgramLoggerWritesTheCallsIntoTheLogFile)
{
  cTempDeviceRoot root;
  MyLoggerBase::instance().startFile();
  sdlog_set_level(1);
  sdlog_error("sdlog_test: %s %d", "value", 42);
  sdlog_debug("sdlog_test: hidden");
  MyLoggerBase::instance().flushBuffer();
  const std::string text = root.readFile(kSdLogDevice);
  EXPECT_NE(text.find("  <main>   e  sdlog_test: value 42\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  // The program's logger outlives this test, so its file is closed before the temporary root goes
  // away.
  MyLoggerBase::instance().close();
}

TEST(SdlogLevelFile, ThresholdFromLoglevelTxt)
{
  struct LevelCase {
    const char* content;  // null: no file
    int expected;
  };
  // The number at the start counts and what follows it is ignored, so "2 junk" gives 2. Values
  // outside 0 to 5, text without a number, an empty file and no file all give 0.
  const LevelCase cases[] = {
      {nullptr, 0}, {"4", 4}, {"5\r\n", 5}, {"0", 0}, {"7", 0}, {"-1", 0}, {"", 0}, {"abc", 0}, {"2 junk", 2},
  };
  for (const LevelCase& c : cases) {
    cTempDeviceRoot root;
    if (c.content != nullptr) root.writeFile("/Internal Card/RUNTIME/loglevel.txt", c.content);
    // No case expects 3, so a read that leaves the old threshold in place is noticed.
    sdlog_set_level(3);
    sdlog_read_level();
    EXPECT_EQ(sdlog_get_level(), c.expected) << (c.content != nullptr ? c.content : "(no file)");
  }
  cTempDeviceRoot root;
  // Longer than the new content: if the file weren't cut on writing, "4234" would remain.
  root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "1234");
  sdlog_set_level(4);
  sdlog_write_level();
  EXPECT_EQ(root.readFile("/Internal Card/RUNTIME/loglevel.txt"), "4");
  sdlog_set_level(0);
}

TEST(SdlogSinks, WebClientPrioritiesMapToLevels)
{
  cLogCapture capture;
  struct PriorityCase {
    int priority;
    int threshold;
    bool written;
    int level;
  };
  // The threshold is compared with the mapped level, not the priority: 3 becomes level 2, so it is
  // dropped at threshold 1 and written at 2. For rows that aren't written the level isn't checked.
  const PriorityCase cases[] = {
      {7, 3, false, 4}, {7, 4, true, 4}, {7, 5, true, 4}, {3, 1, false, 2}, {3, 2, true, 2},
      {0, 1, true, 1},  {2, 0, false, 1}, {5, 3, true, 3}, {5, 2, false, 3},
  };
  for (const PriorityCase& c : cases) {
    capture.clear();
    sdlog_set_level(c.threshold);
    sdlog_callback(c.priority, 0, "web text");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), c.written ? 1u : 0u) << c.priority << " at " << c.threshold;
    if (c.written) {
      EXPECT_EQ(lines[0].level, c.level);
    }
  }
  capture.clear();
  sdlog_set_level(3);
  // 65001 is the UTF-8 code page: the six bytes passed in are logged as three in Windows-1251.
  sdlog_callback(5, 65001, "\xD0\x9C\xD0\xB8\xD1\x80");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].text, "\xCC\xE8\xF0");
}

TEST(SdlogSinks, CurlTracesHideSecretsAndPickTheLevelByFlag)
{
  struct TraceCase {
    const char* trace;
    const char* logged;
  };
  // The whole value goes, attributes like Path=/ included, but the line end or closing bracket
  // after it stays. Header names match in either case, also inside HTTP/2 trace text. Lines on
  // added cookies and on the user name for authentication are masked too, while other headers pass
  // unchanged.
  const TraceCase cases[] = {
      {"GET / HTTP/1.1\r\nHost: example.com\r\nCookie: sid=secret\r\nAccept: */*\r\n\r\n",
       "GET / HTTP/1.1\r\nHost: example.com\r\nCookie: ***\r\nAccept: */*\r\n\r\n"},
      {"Set-Cookie: token=abc; Path=/\r\n", "Set-Cookie: ***\r\n"},
      {"authorization: Bearer xyz\n", "authorization: ***\n"},
      {"Proxy-Authorization: Basic dXNlcjpwYXNz", "Proxy-Authorization: ***"},
      {"[HTTP/2] [1] [cookie: a=b]", "[HTTP/2] [1] [cookie: ***]"},
      {"Added cookie sid=\"secret\" for domain example.com, path /, expire 0\n", "Added cookie ***\n"},
      {"* Proxy auth using Basic with user 'alice'\n", "* Proxy auth using Basic with user '***'\n"},
      {"* Server auth using Digest with user 'bob'", "* Server auth using Digest with user '***'"},
      {"Content-Length: 12\r\n", "Content-Length: 12\r\n"},
  };
  cLogCapture capture;
  for (const TraceCase& c : cases) {
    capture.clear();
    // 0x100 is non-zero but its low byte is 0, so the trace is an ordinary message; the flag 1
    // further down makes an error.
    sdlog_curl_callback(0x100, c.trace);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.logged);
    EXPECT_EQ(lines[0].level, eLevelMessage);
  }
  capture.clear();
  sdlog_curl_callback(1, "failure");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].level, eLevelError);
}

}  // namespace
