// What the speech input tests share: the HTTP helpers' fixture, the fake recognition service
// as the service row, and the recording input fed from a WAV of Russian speech that espeak-ng
// makes once per test program.
#pragma once

#include "internet/speech/speech_input.h"
#include "internet/webhelpers/tests/webhelpers_fixture.h"
#include "testsupport/cFakeRecognitionServer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace speech_test {

using webhelpers_test::Ids;

// "/tmp/..." WAV of espeak-ng saying a Russian sentence (22050 Hz mono); empty when espeak-ng
// failed.
inline const std::string& russianSpeechWav()
{
  static const std::string path = [] {
    char folder[] = "/tmp/speech-wav-XXXXXX";
    if (!::mkdtemp(folder)) return std::string();
    static std::string made;
    made = folder;
    std::atexit([] { std::filesystem::remove_all(made); });
    const std::string file = made + "/ru.wav";
    const std::string command = "espeak-ng -v ru -s 150 -w '" + file + "' 'Какая погода будет завтра в Москве' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? file : std::string();
  }();
  return path;
}

inline std::string fileBytes(const std::string& hostPath)
{
  std::ifstream file(hostPath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The 16-bit samples after a 44-byte header.
inline std::vector<int16_t> wavSamples(const std::string& bytes)
{
  std::vector<int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

class cSpeechTest : public webhelpers_test::cWebHelpersTest {
protected:
  cSpeechTest()
  {
    known({"RECOGNITION", "SPEECH_REC_FAILED"});
    webhelpers_test::setServiceBase(eServiceSpeechRecognition, m_service.base());
    if (!russianSpeechWav().empty()) setenv("VOCAMOR_AUDIO_IN", russianSpeechWav().c_str(), 1);
  }
  ~cSpeechTest() override
  {
    unsetenv("VOCAMOR_AUDIO_IN");
    webhelpers_test::setServiceBase(eServiceSpeechRecognition, "");
  }

  void SetUp() override { ASSERT_FALSE(russianSpeechWav().empty()) << "espeak-ng made no WAV"; }

  cFakeRecognitionServer m_service{m_ca.certFile(), m_ca.keyFile()};
};

}  // namespace speech_test
