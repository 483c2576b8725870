// What the spoken-report tests share: a fresh device root with a message database whose rows
// say a short word, speech on the null device at a quick program pace, BASS ready for the
// signals, and what was spoken read back from the transcript as message ids without the
// "MSGID_" prefix ("silence" for a pause, "text" for a plain text, "signal N" for a signal).
#pragma once

#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace spoken_test {

using Ids = std::vector<std::string>;

class cSpokenTest : public ::testing::Test {
protected:
  // `timeScale`: how much faster than the host the program's clock runs; set before BASS
  // starts, so that nothing running sees the clock jump.
  explicit cSpokenTest(unsigned timeScale = 20)
  {
    m_transcript = m_root.root() + "/transcript.txt";
    setenv("VOCAMOR_TRANSCRIPT", m_transcript.c_str(), 1);
    setenv("VOCAMOR_AUDIO", "null", 1);
    clock_set_time_scale(timeScale);
    BASS_Init(-1, 44100, 0, nullptr, nullptr);
    phrase_set_narrator_select(0);
    g_aloud_scheme = 0;
    m_db = std::make_unique<cPhraseMsgDb>(m_root.hostPath("/Internal Card/bin/msg2025.db"));
  }
  ~cSpokenTest() override { BASS_Free(); }

  // Gives each id (short form) a row that says "а".
  void known(const Ids& ids)
  {
    for (const std::string& id : ids) {
      if (m_known.insert(id).second) m_db->addText("MSGID_" + id, "\xd0\xb0");
    }
  }

  // The transcript lines written since the last call.
  std::vector<std::string> newLines()
  {
    std::ifstream file(m_transcript);
    std::vector<std::string> lines;
    size_t index = 0;
    for (std::string line; std::getline(file, line); ++index) {
      if (index >= m_read) lines.push_back(line);
    }
    m_read = index;
    return lines;
  }

  // The items heard since the last call, as short ids.
  Ids spoken()
  {
    Ids out;
    for (const std::string& line : newLines()) {
      const std::string word = line.substr(0, line.find(' '));
      if (word == "signal") {
        out.push_back(line);
        continue;
      }
      out.push_back(word.rfind("MSGID_", 0) == 0 ? word.substr(6) : word);
    }
    return out;
  }

  // The items heard from now until `id` came (a phrase sounds on after its call returns), or
  // all that came within the bound when it did not.
  Ids heardUntil(const std::string& id)
  {
    Ids said;
    scripted_wait_until([&] {
      for (const std::string& item : spoken()) said.push_back(item);
      return std::find(said.begin(), said.end(), id) != said.end();
    }, std::chrono::seconds(20));
    return said;
  }

  // As spoken(), with a plain text kept as "text:" and the text without its outer blanks.
  Ids heard()
  {
    Ids out;
    for (const std::string& line : newLines()) {
      if (line.rfind("MSGID_", 0) == 0) {
        out.push_back(line.substr(6, line.find(' ') - 6));
      } else if (line.rfind("text ", 0) == 0) {
        const size_t first = line.find_first_not_of(' ', 5);
        const size_t last = line.find_last_not_of(' ');
        out.push_back("text:" + (first == std::string::npos ? std::string() : line.substr(first, last - first + 1)));
      } else {
        out.push_back(line.substr(0, line.find(' ')) == "signal" ? line : line.substr(0, line.find(' ')));
      }
    }
    return out;
  }

  cTempDeviceRoot m_root;
  std::string m_transcript;
  std::unique_ptr<cPhraseMsgDb> m_db;
  std::set<std::string> m_known;
  size_t m_read = 0;
};

}  // namespace spoken_test
