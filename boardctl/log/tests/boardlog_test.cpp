// Formatting of boardctl's log lines: levels, letters, hex dumps, wide text, the debug output
// and the Wi-Fi driver's level control.
#include "boardctl/log/boardlog.h"

#include "boardctl/log/CLoggerQueue.h"
#include "platform/wince/cDeviceModel.h"
#include "platform/wince/wince.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cerr_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Logs one line of every level 0..5 at each current level and checks which arrive.
TEST(BoardLog, LevelsFilterAndCarryTheirLetter)
{
  // A current level c lets levels 0 to c through, so 21 of the 36 lines should arrive (1 + 2 + ...
  // + 6).
  cBoardLogCapture capture;
  capture.start();
  const char letters[] = {' ', 'E', 'W', 'I', 'V', 'D'};
  for (int current = 0; current <= 5; ++current) {
    user_loglevel_set(current);
    for (int level = 0; level <= 5; ++level) {
      log_message_default(level, LOG_PREFIX_FM, "cur %d lvl %d", current, level);
    }
  }
  log_level_set(LOG_LEVEL_NONE);
  // Level 0 passes even at LOG_LEVEL_NONE. Lines arrive in push order, so once this one is seen
  // every earlier line has been delivered and a missing one was filtered.
  log_message_default(LOG_LEVEL_NONE, LOG_PREFIX_FM, "end");
  ASSERT_TRUE(capture.waitFor("end"));
  for (int current = 0; current <= 5; ++current) {
    for (int level = 0; level <= 5; ++level) {
      const std::string line = std::string("API.FM:      [") + letters[level] + "] cur " +
                               std::to_string(current) + " lvl " + std::to_string(level);
      EXPECT_EQ(capture.count(line), level <= current ? 1u : 0u) << line;
    }
  }
}

TEST(BoardLog, LetterOfEveryLevel)
{
  // -1 and 6 lie just outside the letter table on either side.
  const struct {
    int level;
    char letter;
  } cases[] = {{-1, '?'}, {0, ' '}, {1, 'E'}, {2, 'W'}, {3, 'I'}, {4, 'V'}, {5, 'D'}, {6, '?'}};
  for (const auto& c : cases) EXPECT_EQ(LogLevelLetter(c.level), c.letter) << c.level;
}

TEST(BoardLog, LinesAboveTheLevelAreNeverFormatted)
{
  log_level_set(LOG_LEVEL_INFO);
  // Formatting either line would read through the bad pointer.
  const char* unreadable = reinterpret_cast<const char*>(static_cast<uintptr_t>(8));
  // The two calls cover separate checks: this one stops in log_message_default itself, the next
  // one in vlogMessage.
  log_message_default(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s", unreadable);
  log_message(GetLogger(), LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s", unreadable);
  cBoardLogCapture capture;
  log_message_default(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "only");
  capture.start();
  GetLogger()->stop();
  // The "only" line and the deinit line of stop. The log thread's verbose messages are filtered at
  // info level.
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0].text, "API.CORE:    [I] only");
}

TEST(BoardLog, EmptyTextAndNullPrefix)
{
  log_level_set(LOG_LEVEL_DEBUG);
  cBoardLogCapture capture;
  log_message_default(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s", "");
  log_message_default(LOG_LEVEL_ERROR, nullptr, "bare %d", 7);
  capture.start();
  GetLogger()->stop();
  // Debug level lets the log thread's messages in as well, so only a minimum is checked. The bare
  // line was queued before the start and is therefore first.
  ASSERT_GE(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].text, "[E] bare 7");
  // Had the empty text been queued, it would show up as its prefix and letter alone.
  EXPECT_EQ(capture.count("API.CORE:    [E]"), 0u);
}

TEST(BoardLog, HexDumpFormat)
{
  log_level_set(LOG_LEVEL_DEBUG);
  cBoardLogCapture capture;
  // The values cover a leading zero, letters that must come out in lower case, and bytes with the
  // top bit set, which would index wrongly if read as signed.
  const unsigned char bytes[] = {0x00, 0xAB, 0x7f, 0xFF};
  log_hexdump(GetLogger(), LOG_LEVEL_DEBUG, LOG_PREFIX_NFC, bytes, sizeof bytes, "RX: ");
  // A count of 0 still logs prefix, letter and label.
  log_hexdump(GetLogger(), LOG_LEVEL_DEBUG, LOG_PREFIX_NFC, bytes, 0, "none");
  capture.start();
  GetLogger()->stop();
  EXPECT_EQ(capture.count("NFC:         [D]RX: 0x00, 0xab, 0x7f, 0xff"), 1u);
  EXPECT_EQ(capture.count("NFC:         [D]none"), 1u);
}

TEST(BoardLog, WideLinesGoToTheSinkIn1251AndToTheDebugOutput)
{
  log_level_set(LOG_LEVEL_INFO);
  cBoardLogCapture capture;
  cCerrCapture debug;
  // The space after \x044C ends the hex escape; a hex digit there would be read as part of the
  // character.
  log_message_w(GetLogger(), LOG_LEVEL_INFO, L"ESP.DRV:     ", L"\x0421\x0435\x0442\x044C %d \x2603", 5);
  log_message_w(GetLogger(), LOG_LEVEL_INFO, L"P: ", L"ends\n");
  log_message_w(GetLogger(), LOG_LEVEL_VERBOSE, L"P: ", L"filtered");
  capture.start();
  GetLogger()->stop();
  // "Сеть" in Windows-1251; the snowman has no byte.
  EXPECT_EQ(capture.count("ESP.DRV:     \xD1\xE5\xF2\xFC 5 ?"), 1u);
  // The debug text is written during the calls, not by the log thread. The first line gets "\r\n",
  // the second keeps its own "\n", and the filtered one appears in neither output.
  EXPECT_EQ(debug.text(), "ESP.DRV:     \xD1\xE5\xF2\xFC 5 ?\r\nP: ends\n");
}

// The 1002 characters need two doublings, from 256 to 512 to 1024; the short text fits the first
// buffer.
TEST(BoardLog, FormatStdStringGrowsPast256)
{
  const std::string long_text(1000, 'x');
  EXPECT_EQ(FormatStdString("<%s>", long_text.c_str()), "<" + long_text + ">");
  EXPECT_EQ(FormatStdString("%d-%s", 42, "a"), "42-a");
}

// Stands in for the Wi-Fi driver: records the level control it receives.
class cFakeEspDriver : public cDeviceModel {
public:
  DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override
  {
    code_ = code;
    // Copied only at the exact size, so a request of another length leaves zeros and fails the
    // comparison in the test.
    if (inSize == sizeof input) memcpy(input, in, sizeof input);
    // Reads the output buffer as the caller prepared it, before anything is written to it, which
    // is how the test sees the leading 12.
    if (outSize >= sizeof(DWORD)) memcpy(&outFirst, out, sizeof outFirst);
    outSize_ = outSize;
    returned = outSize;
    // The value serves as the error code of the call: ERROR_SUCCESS lets DeviceIoControl succeed,
    // and anything else comes back through GetLastError.
    return refuse;
  }
  DWORD code_ = 0;
  DWORD input[4] = {};
  DWORD outFirst = 0;
  DWORD outSize_ = 0;
  DWORD refuse = ERROR_SUCCESS;
};

TEST(BoardLog, WiFiDriverGetsTheCurrentLevel)
{
  auto driver = std::make_shared<cFakeEspDriver>();
  wince_register_device(L"ESP2:", [driver] { return driver; });
  // The level set here must appear as the second word of the driver's input.
  user_loglevel_set(4);
  EXPECT_TRUE(GetLogger()->NotifyWiFiDriverLoaded(true));
  EXPECT_EQ(driver->code_, 37u);
  const DWORD expected[4] = {16, 4, 2000, 1};
  EXPECT_EQ(0, memcmp(driver->input, expected, sizeof expected));
  EXPECT_EQ(driver->outSize_, 12u);
  EXPECT_EQ(driver->outFirst, 12u);

  cBoardLogCapture capture;
  driver->refuse = ERROR_NOT_SUPPORTED;
  // Still true, because the device opened and only the level control was refused.
  EXPECT_TRUE(GetLogger()->NotifyWiFiDriverLoaded(false));
  wince_unregister_device(L"ESP2:");
  // With the device unregistered the open itself fails, so this time the result is false.
  EXPECT_FALSE(GetLogger()->NotifyWiFiDriverLoaded(false));
  capture.start();
  GetLogger()->stop();
  EXPECT_EQ(capture.count("API.ESP8266: [E] CLoggerQueue::SetDriverLogLevel: DeviceIoControl failed on "
                          "ESP_IOCTL_LOG_SET_LEVEL, 50"),
            1u);
  // The same 50 (ERROR_NOT_SUPPORTED) as in the message before it shows that SetDriverLogLevel
  // restores the last error after logging.
  EXPECT_EQ(capture.count("API.ESP8266: [E] CLoggerQueue::NotifyWiFiDriverLoaded: SetDriverLogLevel failed 50"), 1u);
  EXPECT_EQ(capture.count("API.ESP8266: [E] CLoggerQueue::NotifyWiFiDriverLoaded: cannot open ESP2: 2"), 1u);
  // One line from each of the two calls made with false, whatever their result.
  EXPECT_EQ(capture.count("driver log transport disabled for runtime2 tests, bLoaded=0"), 2u);
}

} // namespace
