// Spoken search input end to end against the fake recognition service: five seconds recorded
// from a WAV of Russian speech whatever the caller asks, the two WAV files by their header
// table, the FLAC body as the service decodes it, the query and its credentials, the answer
// lines, and the failures that end in "MSGID_SPEECH_REC_FAILED".
#include "app/settings/cSettingsRuntime.h"
#include "app/text/IconvConverter.h"
#include "app/text/base64.h"
#include "internet/speech/speech_settings.h"
#include "internet/speech/tests/speech_fixture.h"
#include "internet/speech/webrtc_resampler.h"
#include "platform/audio/pcm_convert.h"
#include "platform/audio/wav_file.h"
#include "platform/bass/bass.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace speech_test;

namespace {

// Begins with "&" because the tests append it to the key and pair, which come first in the query.
constexpr char kQueryTail[] = "&output=json&lang=ru-DE&pFilter=0&maxAlternatives=4&app=chromium&endpoint=1&interim=";

// What the input gives for the first `count` samples at 48 kHz mono: the espeak WAV as the
// wave device converts it, then silence.
std::vector<int16_t> inputAt48k(size_t count)
{
  // If the WAV cannot be read the result is empty, and the comparison with a recording fails.
  sWavData wav;
  if (!wav_read_file(russianSpeechWav(), wav)) return {};
  std::vector<int16_t> samples = pcm_convert(wav.pcm, wav.format, wav_pcm16_format(48000, 1));
  // Cuts speech that is longer than the recording and fills up speech that is shorter, so the
  // length is the same for any espeak-ng voice.
  samples.resize(count, 0);
  return samples;
}

// Checks a mono 16-bit WAV field by field; dataBytes is the size of the samples alone.
void expectHeader(const std::string& bytes, uint32_t rate, uint32_t dataBytes)
{
  // Comes before any parsing so that the fixed offsets below lie inside the string. In a helper a
  // failed ASSERT only returns to the test, which goes on.
  ASSERT_EQ(bytes.size(), 44u + dataBytes);
  const std::unique_ptr<sWavHeader> header(readWavHeader(reinterpret_cast<const uint8_t*>(bytes.data())));
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(header->riffSize, dataBytes + 36);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(header->formatSize, 16u);
  EXPECT_EQ(header->formatTag, 1);
  EXPECT_EQ(header->channels, 1);
  EXPECT_EQ(header->sampleRate, rate);
  EXPECT_EQ(header->byteRate, rate * 2);
  EXPECT_EQ(header->blockAlign, 2);
  EXPECT_EQ(header->bitsPerSample, 16);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  const auto* size = reinterpret_cast<const uint8_t*>(bytes.data() + 40);
  // Puts the little-endian size together by hand. The top byte is widened to unsigned first,
  // because shifting it by 24 as an int could reach the sign bit.
  EXPECT_EQ(size[0] | size[1] << 8 | size[2] << 16 | static_cast<uint32_t>(size[3]) << 24, dataBytes);
}

class SpeechInput : public cSpeechTest {
protected:
  std::string hostFile(const char* devicePath) { return fileBytes(m_root.hostPath(devicePath)); }

  // Spoken ids without those that begin with "signal"; rfind with position 0 looks only at the
  // start of the string.
  Ids prompts()
  {
    Ids out;
    for (const std::string& id : said())
      if (id.rfind("signal", 0) != 0) out.push_back(id);
    return out;
  }
};

TEST_F(SpeechInput, VoiceToTextRecordsFiveSecondsAndRecognisesTheirFlac)
{
  m_service.answerLines(cFakeRecognitionServer::finalAnswer("какая погода завтра в москве"));
  cLogCapture log;
  // Asks for 3000 ms, yet the sizes checked below are those of five seconds: 5 * 48000 samples of
  // two bytes are 480000 bytes.
  EXPECT_EQ(iconv_wide_to_utf8(VoiceToText(3000)), "какая погода завтра в москве");
  EXPECT_EQ(prompts(), Ids{"RECOGNITION"});
  EXPECT_TRUE(log.contains("Enter VoiceToText, duration_ms = 3000"));

  // 240000 samples in at 48 kHz, 80000 out at 16 kHz.
  const std::string before = hostFile(kSpeechBeforePath);
  expectHeader(before, 48000, 480000);
  const std::vector<int16_t> in = wavSamples(before);
  EXPECT_EQ(in, inputAt48k(240000));
  const std::string sprec = hostFile(kSpeechWavPath);
  expectHeader(sprec, 16000, 160000);
  const std::vector<int16_t> out = wavSamples(sprec);
  // Repeats the resampling on the samples read back from the first file. The result depends on the
  // filter history, so the state is reset once and then carried through all 500 blocks, as the
  // recording must have done.
  WebRtcSpl_State48khzTo16khz state{};
  WebRtcSpl_ResetResample48khzTo16khz(&state);
  std::vector<int32_t> scratch(kWebRtcResampleScratch);
  std::vector<int16_t> expected(80000);
  for (size_t block = 0; block < 500; ++block)
    WebRtcSpl_Resample48khzTo16khz(in.data() + block * 480, expected.data() + block * 160, &state, scratch.data());
  EXPECT_EQ(out, expected);
  // Two silent recordings would also be equal, so this makes sure that there is a signal at all.
  EXPECT_GT(*std::max_element(out.begin(), out.end()), 1000) << "the speech came through";

  // The service got the 16 kHz samples as FLAC, with the query and headers of the request.
  const std::vector<cFakeRecognitionServer::Upload> uploads = m_service.uploads();
  // Stops the test when nothing arrived, before uploads[0] is read.
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].flac);
  EXPECT_EQ(uploads[0].sampleRate, 16000u);
  EXPECT_EQ(uploads[0].channels, 1u);
  EXPECT_EQ(uploads[0].bits, 16u);
  // Equal sample for sample, since FLAC loses nothing between the WAV file and the service.
  EXPECT_EQ(uploads[0].samples, out);
  EXPECT_EQ(hostFile(kSpeechFlacPath).substr(0, 4), "fLaC");
  EXPECT_EQ(uploads[0].query,
            std::string("key=") + kSpeechApiKeyDefault + "&pair=" + kSpeechPairDefault + kQueryTail);
  EXPECT_EQ(uploads[0].contentType, "audio/x-flac; rate=16000");
  EXPECT_EQ(uploads[0].referer, m_service.base() + "/");

  // The credentials reach no log line.
  EXPECT_TRUE(log.contains("Response line:"));
  EXPECT_FALSE(log.contains(kSpeechApiKeyDefault));
  EXPECT_FALSE(log.contains(kSpeechPairDefault));
}

TEST_F(SpeechInput, CredentialsComeFromTheSettings)
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  // Holds characters that would break a query if sent raw: "&x=1" would become a parameter of its
  // own. Encoded, the space is %20, "&" is %26 and "=" is %3D, and each Cyrillic letter becomes
  // its two UTF-8 bytes.
  settings->setString(kSpeechApiKeySetting, "другой ключ&x=1");
  settings->setString(kSpeechPairSetting, "0011223344556677");
  m_service.answerLines(cFakeRecognitionServer::finalAnswer("да"));
  cLogCapture log;
  EXPECT_EQ(iconv_wide_to_utf8(VoiceToText(5000)), "да");
  // The settings object is shared by the whole program, so the defaults go back before the ASSERT
  // below can end the test early.
  settings->setString(kSpeechApiKeySetting, kSpeechApiKeyDefault);
  settings->setString(kSpeechPairSetting, kSpeechPairDefault);
  const std::vector<cFakeRecognitionServer::Upload> uploads = m_service.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].query, std::string("key=%D0%B4%D1%80%D1%83%D0%B3%D0%BE%D0%B9%20%D0%BA%D0%BB%D1%8E%D1%87%26x%3D1"
                                          "&pair=0011223344556677") + kQueryTail);
  EXPECT_FALSE(log.contains("0011223344556677"));
}

TEST_F(SpeechInput, FailuresSaySpeechRecognitionFailed)
{
  // `uploads` is how many requests the case adds at the service, and `prompts` the exact spoken
  // ids in order. Without a recording device the failure comes before "RECOGNITION" is said, so
  // only the error is heard.
  struct sCase {
    const char* name;
    std::function<void()> arrange;
    size_t uploads;
    Ids prompts;
  };
  const sCase cases[] = {
      {"no final result",
       [&] { m_service.answerLines({"{\"result\":[]}", "{\"result\":[{\"alternative\":[{\"transcript\":\"нет\","
                                                       "\"confidence\":0.5}],\"final\":false}]}"}); },
       1, {"RECOGNITION", "SPEECH_REC_FAILED"}},
      {"service error", [&] { m_service.failWith(500); }, 1, {"RECOGNITION", "SPEECH_REC_FAILED"}},
      {"no service",
       [&] { webhelpers_test::setServiceBase(eServiceSpeechRecognition, "https://127.0.0.1:" + std::to_string(webhelpers_test::refusingPort())); },
       0, {"RECOGNITION", "SPEECH_REC_FAILED"}},
      // Another recording holds the device.
      {"no recording device", [] { ASSERT_TRUE(BASS_RecordInit(0)); }, 0, {"SPEECH_REC_FAILED"}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The service keeps its uploads from case to case, so each case is measured by the increase.
    const size_t before = m_service.uploads().size();
    c.arrange();
    EXPECT_EQ(VoiceToText(5000), L"");
    EXPECT_EQ(prompts(), c.prompts);
    EXPECT_EQ(m_service.uploads().size(), before + c.uploads);
    // Gives back the device that the last case holds; the lines after it restore the answer and
    // address, so that no case inherits the failure set up by the one before.
    BASS_RecordFree();
    m_service.answerLines({"{\"result\":[]}"});
    webhelpers_test::setServiceBase(eServiceSpeechRecognition, m_service.base());
  }
}

TEST_F(SpeechInput, VoiceToBase64IsTheSixteenKilohertzWavAndSaysNothing)
{
  const std::string encoded = VoiceToBase64();
  const std::string sprec = hostFile(kSpeechWavPath);
  expectHeader(sprec, 16000, 160000);
  // The whole file is encoded, header included: 160044 bytes become 53348 groups of four, or
  // 213392 characters, with no padding because the size divides by 3.
  EXPECT_EQ(encoded, base64_encode_std(sprec.data(), sprec.size()));
  EXPECT_EQ(encoded.size() % 4, 0u);
  EXPECT_EQ(prompts(), Ids{});
  EXPECT_TRUE(m_service.uploads().empty());

  // The test takes the recording device itself, so the call cannot record and returns an empty
  // string.
  ASSERT_TRUE(BASS_RecordInit(0));
  EXPECT_EQ(VoiceToBase64(), "");
  BASS_RecordFree();
}

}  // namespace
