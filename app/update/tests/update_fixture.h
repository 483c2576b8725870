// What the update tests share: the spoken-report fixture (device root, message rows,
// transcript as short ids, quick clock), a fresh keyboard layer with scripted keys, the log
// captured, and a hardware bridge over a scripted board whose version text and board number
// each test chooses. Questions are answered by keys while the update runs on a thread of its
// own, as the main thread runs a menu action while keys come in.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/close_request.h"
#include "app/keyboard/kbd.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>

namespace update_test {

using spoken_test::Ids;

// The scripted board: its version text ("" fails the request) and board number.
struct sScriptedBoard {
  std::mutex lock;
  std::string version = "301.12.4901.1234567890123";
  short board = 301;
};

inline sScriptedBoard& scriptedBoard()
{
  static sScriptedBoard board;
  return board;
}

inline BoardCtlCalls scriptedCalls()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*)(int, const char*), int) { return 1; };
  calls.user_deinit = [] { return 1; };
  calls.user_getver = [](char* buffer, int size) {
    sScriptedBoard& board = scriptedBoard();
    std::lock_guard<std::mutex> guard(board.lock);
    if (board.version.empty() || size <= 0) return 0;
    const size_t length = std::min(board.version.size(), size_t(size) - 1);
    std::memcpy(buffer, board.version.data(), length);
    buffer[length] = '\0';
    return 1;
  };
  calls.user_getHardware = [](short* board, short* firmware) {
    sScriptedBoard& scripted = scriptedBoard();
    std::lock_guard<std::mutex> guard(scripted.lock);
    *board = scripted.board;
    *firmware = 7;
  };
  return calls;
}

class cUpdateTest : public spoken_test::cSpokenTest {
protected:
  cUpdateTest()
  {
    known({"WILLBE", "CONFIRM_PLEASE", "CANCELLED_1", "CHECK_UPDATES", "UPDATE_NOT_FOUND", "UNKNOWN_ERROR",
           "REBOOT_SCHEDULED", "UPDATE_FIRWARE", "UPDATE_FIRWARE_DOWNGRADE", "SD_NEEDED_FOR_UPD", "PERFORM_UPDATE",
           "UPDATE_INFO_FAIL", "SERIAL_NOTSET", "UPDATE_NOT_NEEDED", "SYSUPDATE_F", "UPDATE_FOUND", "BAD_URL",
           "CONNECT_ERROR", "UPDATE_SIZE_FAIL", "NO_EXTERNAL_CARD", "CHOOSE_CARD_EXT", "ERROR", "CARD_ERROR",
           "NO_CONNECTION", "UNPACK_ZIP", "UZIP_ERROR", "SUCCESSFULLY", "WAIT_DATA", "UPDATE_SIZE", "PERCENT1",
           "PERCENT2", "PERCENT3", "KYLOBYTE1", "KYLOBYTE2", "MEGABYTE1", "MEGABYTE2", "1_1", "1_2", "2_1", "2_2",
           "1000_1", "1000_2", "1000_3"});
    for (int n = 0; n <= 20; ++n) known({std::to_string(n)});
    for (int n = 30; n <= 90; n += 10) known({std::to_string(n)});
    for (int n = 100; n <= 900; n += 100) known({std::to_string(n)});
    kbd_init();
    g_kbd_locked = false;
    eCloseAppCmd = eCloseAppCmdNone;
    setBoard("301.12.4901.1234567890123", 301);
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    cBoardCtl::getInstance(true);
  }
  ~cUpdateTest() override
  {
    eCloseAppCmd = eCloseAppCmdNone;
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
  }

  // The board's version text ("" fails it) and number; before the bridge's first query of it.
  static void setBoard(const std::string& version, short board)
  {
    sScriptedBoard& scripted = scriptedBoard();
    std::lock_guard<std::mutex> guard(scripted.lock);
    scripted.version = version;
    scripted.board = board;
  }

  // The spoken messages since the last call, without pauses and quantities (numbers and
  // their units), which depend on sizes the tests do not fix.
  Ids messages()
  {
    Ids out;
    for (const std::string& id : spoken()) {
      if (id == "silence" || id.empty() || (id[0] >= '0' && id[0] <= '9')) continue;
      if (id.rfind("KYLOBYTE", 0) == 0 || id.rfind("MEGABYTE", 0) == 0 || id.rfind("PERCENT", 0) == 0) continue;
      out.push_back(id);
    }
    return out;
  }

  // Presses and releases a key once the previous one has been taken.
  void key(uint16_t word)
  {
    EXPECT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; })) << "the previous key was not taken";
    m_keys.press(word);
    m_keys.release();
  }

  // Runs `body` on a thread and answers its confirmation with the key word once it was asked;
  // the body's result.
  template <typename Body>
  auto answering(uint16_t word, Body body)
  {
    auto done = std::async(std::launch::async, body);
    EXPECT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE ")) << "no question was asked";
    key(word);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return done.get();
  }

  BoardCtlCalls m_calls = scriptedCalls();
  cScriptedKeys m_keys;
  cLogCapture m_log;
  cTranscriptReader m_reader{m_transcript};
};

// The 16-bit little-endian words as the bytes of a version file.
inline std::string words(std::initializer_list<uint16_t> values)
{
  std::string bytes;
  for (uint16_t value : values) {
    bytes.push_back(static_cast<char>(value & 0xff));
    bytes.push_back(static_cast<char>(value >> 8));
  }
  return bytes;
}

}  // namespace update_test
