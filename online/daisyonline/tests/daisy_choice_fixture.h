// What the library menu tests add to the DAISY Online nodes' fixture: speech input (recording
// from a WAV of Russian speech, the fake recognition service on the same CA) for the searches,
// the editor's prompts, a library root logged on as the library's user, and the operations the
// library saw.
#pragma once

#include "app/settings/cSettingsRuntime.h"
#include "internet/speech/tests/speech_fixture.h"
#include "online/daisyonline/DaisyOnlineChoiceNode.h"
#include "online/daisyonline/tests/daisy_node_fixture.h"
#include "testsupport/cFakeRecognitionServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace daisy_choice_test {

using node_test::cp1251;
using webhelpers_test::Ids;

class cDaisyChoiceTest : public daisy_test::cDaisyNodeTest {
protected:
  cDaisyChoiceTest()
  {
    known({"RECOGNITION", "SPEECH_REC_FAILED", "CYRILLIC", "RU_A", "INSERTING"});
    webhelpers_test::setServiceBase(eServiceSpeechRecognition, m_speech.base());
    webhelpers_test::setServiceBase(eServiceBookshelfMarker, "bkvane");
    if (!speech_test::russianSpeechWav().empty()) setenv("VOCAMOR_AUDIO_IN", speech_test::russianSpeechWav().c_str(), 1);
  }
  ~cDaisyChoiceTest() override
  {
    unsetenv("VOCAMOR_AUDIO_IN");
    webhelpers_test::setServiceBase(eServiceSpeechRecognition, "");
  }

  void SetUp() override
  {
    daisy_test::cDaisyNodeTest::SetUp();
    // A slow run would hear the synchronisation's spoken percentages among what is checked.
    cSettingsRuntime::getInstance(true)->setInt("long_oper_method", 0, true);
    ASSERT_FALSE(speech_test::russianSpeechWav().empty()) << "espeak-ng made no WAV";
  }

  std::unique_ptr<DaisyOnlineChoiceNode> makeRoot(const std::string& password = "secret")
  {
    return std::make_unique<DaisyOnlineChoiceNode>(cp1251("Библиотека"), m_server->serviceUrl(), "reader", password);
  }

  // The operations the library saw since the calls were last cleared.
  Ids operations() const
  {
    Ids out;
    for (const auto& call : m_server->calls()) out.push_back(call.operation);
    return out;
  }

  cFakeRecognitionServer m_speech{m_ca.certFile(), m_ca.keyFile()};
};

}  // namespace daisy_choice_test
