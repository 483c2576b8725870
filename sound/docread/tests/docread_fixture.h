// What the document reader's tests share: speech on the null device with the transcript read
// back, a converted document laid down sentence by sentence, and keys pressed from a second
// thread once the transcript shows the line they answer.
#pragma once

#include "app/keyboard/kbd.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "sound/docread/cSynthFileDb.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace docread_test {

inline constexpr const char* kDbPath = "/Internal Card/RUNTIME/CONVERTED/doc.db";

struct Sentence {
  std::string text;  // UTF-8
  bool paragraphStart = false;
};

// Runs a key script on its own thread while the reader runs on the test's; joined at the end
// of the scope.
class cKeyScript {
public:
  explicit cKeyScript(std::function<void()> script) : m_thread(std::move(script)) {}
  ~cKeyScript() { m_thread.join(); }
  cKeyScript(const cKeyScript&) = delete;
  cKeyScript& operator=(const cKeyScript&) = delete;

private:
  std::thread m_thread;
};

class cDocReadTest : public spoken_test::cSpokenTest {
protected:
  cDocReadTest()
  {
    kbd_init();
    m_root.makeDir("/Internal Card/RUNTIME/CONVERTED");
    known({"ERROR", "SLEEP_IN_MINUTE", "FIRST_WORD", "LAST_WORD", "FIRST_CHARACTER", "LAST_CHARACTER",
           "CANCELLED_1", "CONVERSION_ERROR"});
  }
  ~cDocReadTest() override
  {
    cScriptedKeys().release();
    kbd_init();
  }

  // Writes the document, ids from 1; the first sentence always starts a paragraph.
  static void writeDocument(const std::vector<Sentence>& sentences)
  {
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
    int32_t id = 1;
    for (const Sentence& s : sentences) {
      ASSERT_TRUE(db.addSentence(id, s.text, s.paragraphStart || id == 1, 0, 0));
      ++id;
    }
  }

  cTranscriptReader transcriptReader() const { return cTranscriptReader(m_transcript); }

  // Empties the transcript, so that a key script waits only for what comes next.
  void restartTranscript()
  {
    std::ofstream(m_transcript, std::ios::trunc);
    m_read = 0;
  }

  // Presses and releases one key word as a key source does.
  static void tapWord(uint16_t word)
  {
    cScriptedKeys keys;
    keys.press(word);
    keys.release();
  }
};

}  // namespace docread_test
