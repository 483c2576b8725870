// What the editor tests share: the spoken-report fixture (device root, message rows, transcript
// as short ids, quick clock), a fresh keyboard layer with scripted keys, a hardware bridge over
// a scripted board that only answers its identity, and a runner that keeps an editor on a
// thread of its own while the test answers it with keys.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace editor_test {

using spoken_test::Ids;

constexpr uint16_t kPlay = KBD_BIT_PLAY;
constexpr uint16_t kStop = KBD_BIT_STOP;
constexpr uint16_t kDown = KBD_BIT_JOYSTICK_DOWN;
constexpr uint16_t kUp = KBD_BIT_JOYSTICK_UP;
constexpr uint16_t kLeft = KBD_BIT_JOYSTICK_LEFT;
constexpr uint16_t kRight = KBD_BIT_JOYSTICK_RIGHT;
constexpr uint16_t kFunction = KBD_BIT_FUNCTION;
constexpr uint16_t kSetBookmark = KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_RIGHT;
constexpr uint16_t kLock = KBD_BIT_FUNCTION | KBD_BIT_STOP;

// The board number the scripted board reports (320 and up has Bluetooth).
inline std::atomic<short>& scriptedBoardNumber()
{
  static std::atomic<short> number{100};
  return number;
}

inline BoardCtlCalls scriptedCalls()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*)(int, const char*), int) { return 1; };
  calls.user_deinit = [] { return 1; };
  calls.user_getHardware = [](short* board, short* firmware) {
    *board = scriptedBoardNumber();
    *firmware = 1;
  };
  return calls;
}

// Runs `body` on its own thread; when the test ends before the editor does, Stop is pressed
// until it returns, so that no thread outlives the test.
template <typename Result>
class cEditorThread {
public:
  cEditorThread(cScriptedKeys& keys, std::function<Result()> body)
      : m_keys(keys), m_future(std::async(std::launch::async, std::move(body)))
  {
  }
  ~cEditorThread()
  {
    while (m_future.valid() &&
           m_future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      m_keys.press(KBD_BIT_STOP);
      m_keys.release();
    }
  }
  cEditorThread(const cEditorThread&) = delete;
  cEditorThread& operator=(const cEditorThread&) = delete;

  // Whether the editor has returned within the bound.
  bool returned(std::chrono::seconds bound = std::chrono::seconds(20))
  {
    return m_future.wait_for(bound) == std::future_status::ready;
  }

  // The editor's result; call once, after returned().
  Result result() { return m_future.get(); }

private:
  cScriptedKeys& m_keys;
  std::future<Result> m_future;
};

class cEditorTest : public spoken_test::cSpokenTest {
protected:
  explicit cEditorTest(short boardNumber = 100)
  {
    known({"CYRILLIC", "LATIN", "DIGITS", "SYMBOLS", "KAZAKH_ALPHABET", "INSERTING", "SPACE", "EMPTY_INPUT",
           "REMOVE_CHAR", "LINE_DELETING", "CANCELLED_1", "CONFIRM_PLEASE", "WILLBE", "JMP_BOOK_NUM",
           "JMP_FRAG_NUM", "JMP_BKM_NUM", "HOUR_1", "HOUR_2", "HOUR_3", "MIN_1", "MIN_2", "MIN_3", "SEC_1",
           "SEC_2", "SEC_3", "EN_A", "EN_B", "EN_C", "EN_G", "EN_M", "EN_S", "EN_Y"});
    kbd_init();
    g_kbd_locked = false;
    scriptedBoardNumber() = boardNumber;
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    board_bridge_install(&cBoardCtl::getInstance(true));
    cBoardCtl::getCachedHardware(nullptr, nullptr);
    // A deletion marks the system tick, which must have left 0.
    m_keys.ticks(1);
  }
  ~cEditorTest() override
  {
    board_bridge_install(nullptr);
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
  }

  // Presses `word`, waits until the editor has taken its key, and lets go.
  void key(uint16_t word)
  {
    m_keys.press(word);
    EXPECT_TRUE(scripted_wait_until([] { return kbd_pending_key() == eScanNone; })) << "key not taken: " << word;
    m_keys.release();
  }

  // Waits for the transcript line of a message (short id) after the lines already waited for.
  bool heard(const std::string& id) { return m_reader.waitForLine("MSGID_" + id + " "); }

  // Waits for the next error signal in the transcript.
  bool heardSignal() { return m_reader.waitForLine("signal 4"); }

  BoardCtlCalls m_calls = scriptedCalls();
  cScriptedKeys m_keys;
  cLogCapture m_log;
  cTranscriptReader m_reader{m_transcript};
};

}  // namespace editor_test
