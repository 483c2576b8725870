// What the menu tests share: speech on the null device with a small message database (from
// the spoken-report fixture), scripted keys handed to the engine one at a time, the engine run
// on a thread of its own, and a recorder that the test menus' callbacks write to.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/menus/MenuElement.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace menu_test {

using spoken_test::Ids;

// Collects what the callbacks of a test menu were called with; the menu's object.
struct cCallRecorder {
  void add(const std::string& call)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(call);
  }
  std::vector<std::string> calls()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
  }
  size_t count()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls.size();
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

class cMenuTest : public spoken_test::cSpokenTest {
protected:
  cMenuTest() : m_reader(m_transcript) { kbd_init(); }

  // Presses and releases a key (a KBD_BIT_ word) once the engine has taken the previous one.
  void key(uint16_t word)
  {
    ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
    m_keys.press(word);
    m_keys.release();
  }

  // Waits for the transcript line of a message (short id) not read yet.
  bool heard(const std::string& id) { return m_reader.waitForLine("MSGID_" + id + " "); }

  // Runs `body` on a thread, as the main thread runs a menu while keys come from elsewhere.
  template <typename Body>
  std::future<int> run(Body body)
  {
    return std::async(std::launch::async, body);
  }

  // The result of a run, once it has ended (-1 when it did not end within the bound).
  static int finished(std::future<int>& result)
  {
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return -1;
    return result.get();
  }

  cScriptedKeys m_keys;
  cTranscriptReader m_reader;
};

}  // namespace menu_test
