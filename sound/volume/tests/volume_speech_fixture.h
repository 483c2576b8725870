// A device root whose message database holds the ids the volume and equaliser reports say,
// a transcript of what was spoken, and the sound bridge double.
#pragma once

#include "app/settings/cSettingsRuntime.h"
#include "platform/clock/clock.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/phrase/phrase_message_db.h"
#include "sound/volume/eq_presets.h"
#include "sound/volume/tests/sound_bridge_double.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cTranscriptReader.h"
#include "testsupport/phrase_msgdb_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

class VolumeSpeechTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    clock_set_time_scale(20);
    m_transcript = m_root.root() + "/transcript.txt";
    setenv("VOCAMOR_TRANSCRIPT", m_transcript.c_str(), 1);
    setenv("VOCAMOR_AUDIO", "null", 1);
    cPhraseMsgDb db(m_root.hostPath(MSGDB_DEVICE_PATH));
    for (int index = 0; index < kEqPresetCount; ++index) db.addText(eq_preset_message(index), "эквалайзер");
    for (const char* msgid : {"MSGID_EQ_SETTINGS", "MSGID_LOW", "MSGID_LID", "MSGID_HIGH"}) db.addText(msgid, "слово");
    phrase_set_narrator_select(1);
  }

  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // The message ids spoken so far, in order.
  std::vector<std::string> spokenIds() const
  {
    std::vector<std::string> ids;
    for (const std::string& line : cTranscriptReader(m_transcript).allLines()) ids.push_back(line.substr(0, line.find(' ')));
    return ids;
  }

  cTempDeviceRoot m_root;
  cSoundBridgeDouble m_bridge;
  std::string m_transcript;
};
