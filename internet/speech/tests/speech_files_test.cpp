// The pieces of spoken input that need no microphone: the WAV header table, the FLAC
// conversion as ffmpeg decodes it (short files, far "data" tags, 8-bit samples), the
// recognition answer lines, and the declaration of WebRTC's resampler checked against
// libswresample on a 1 kHz tone.
#include "internet/speech/speech_input.h"
#include "internet/speech/webrtc_resampler.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/media_probe.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace {

// The low `bytes` bytes of the value, least significant first, as WAV fields are stored: le(22050,
// 2) gives 0x22 0x56, since 22050 is 0x5622. Higher bytes are dropped.
std::string le(uint32_t value, int bytes)
{
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

// A PCM WAV with an optional chunk before "data" and a data size that may claim more than follows.
std::string wavBytes(uint16_t bits, uint16_t channels, uint32_t rate, const std::string& data, uint32_t claimedBytes,
                     const std::string& extraChunk = std::string())
{
  // Bytes in one frame: 2 channels of 16 bits give 4. With no channels it is 0, and so is the byte
  // rate below.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  // Without an extra chunk the header is 44 bytes, and the RIFF size counts all but its first 8:
  // 36 + 8 = 44 for eight bytes of samples. Both size fields follow claimedBytes, while `data` is
  // appended as it is, so a test can promise more than it delivers.
  return "RIFF" + le(36 + static_cast<uint32_t>(extraChunk.size()) + claimedBytes, 4) + "WAVEfmt " + le(16, 4) +
         le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2) + extraChunk +
         "data" + le(claimedBytes, 4) + data;
}

std::string samplesBytes(const std::vector<int16_t>& samples)
{
  // Copies the samples in the host's byte order, which agrees with WAV on a little-endian machine.
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

class SpeechFiles : public ::testing::Test {
protected:
  // Runs one WAV through wavToFlac under the temporary device root. The return value is the host
  // path, because the probing helpers open the file outside the device's path mapping; it comes
  // back even when the conversion failed, so callers look at `result` first.
  std::string convert(const std::string& wav, int& rate, int& result)
  {
    m_root.writeFile("/Internal Card/in.wav", wav);
    result = wavToFlac("/Internal Card/in.wav", "/Internal Card/out.flac", rate);
    return m_root.hostPath("/Internal Card/out.flac");
  }

  cTempDeviceRoot m_root;
};

TEST_F(SpeechFiles, WriteWavFileWritesTheHeaderTableAndReadWavHeaderReadsIt)
{
  const std::vector<int16_t> samples = {1, -2, 300, -400};
  // The last argument counts bytes, not samples: four 16-bit values make 8.
  ASSERT_EQ(writeWavFile("/Internal Card/w.wav", 22050, 16, 2, samples.data(), 8), 0);
  const std::string bytes = m_root.readFile("/Internal Card/w.wav");
  EXPECT_EQ(bytes, wavBytes(16, 2, 22050, samplesBytes(samples), 8));
  // The parsed header is a separate object that the caller has to delete, hence the unique_ptr.
  const std::unique_ptr<sWavHeader> header(readWavHeader(reinterpret_cast<const uint8_t*>(bytes.data())));
  EXPECT_EQ(header->riffId, 0x46464952u);  // "RIFF"
  // 36 bytes of header after this field plus 8 of samples.
  EXPECT_EQ(header->riffSize, 44u);
  EXPECT_EQ(header->waveId, 0x45564157u);  // "WAVE"
  EXPECT_EQ(header->formatId, 0x20746d66u);  // "fmt "
  EXPECT_EQ(header->formatSize, 16u);
  EXPECT_EQ(header->formatTag, 1);
  EXPECT_EQ(header->channels, 2);
  EXPECT_EQ(header->sampleRate, 22050u);
  // 22050 frames a second at 4 bytes each.
  EXPECT_EQ(header->byteRate, 88200u);
  EXPECT_EQ(header->blockAlign, 4);
  EXPECT_EQ(header->bitsPerSample, 16);

  // An existing longer file is replaced, not left with a tail.
  ASSERT_EQ(writeWavFile("/Internal Card/w.wav", 8000, 16, 1, samples.data(), 2), 0);
  // 44 bytes of header and one 16-bit sample; the file written first was 52 bytes long, so a
  // leftover tail would show in the size.
  EXPECT_EQ(m_root.readFile("/Internal Card/w.wav").size(), 46u);
  EXPECT_EQ(writeWavFile("/Internal Card/no such folder/w.wav", 8000, 16, 1, samples.data(), 2), -1);
}

TEST_F(SpeechFiles, FlacDecodesToTheWavSamples)
{
  // A fixed seed gives the same samples on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(-32768, 32767);
  // Mono over several read blocks, and stereo.
  for (uint16_t channels : {1, 2}) {
    SCOPED_TRACE(channels);
    // 50000 frames whatever the channel count, the stereo samples interleaved: 100000 bytes for
    // mono and 200000 for stereo.
    std::vector<int16_t> samples(50000 * channels);
    // Dividing by 8 keeps the noise between -4096 and 4095, well inside the 16-bit range.
    for (int16_t& sample : samples) sample = static_cast<int16_t>(value(random) / 8);
    int rate = 0;
    int result = -2;
    const std::string flac =
        convert(wavBytes(16, channels, 16000, samplesBytes(samples), static_cast<uint32_t>(samples.size() * 2)), rate,
                result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(rate, 16000);
    // Reads the rate from the FLAC itself; the check above covers only what wavToFlac reports to
    // its caller.
    EXPECT_EQ(probe(flac)["sample_rate"], "16000");
    // FLAC is lossless, so the decoded samples must match one for one, with none missing or added
    // at a block boundary.
    EXPECT_EQ(decodePcm(flac), samples);
  }
}

TEST_F(SpeechFiles, AShortWavEncodesWhatItHolds)
{
  std::vector<int16_t> samples(5000);
  // The ramp reaches 32767 at index 4681 and wraps to -32762 at the next one, so the data also
  // holds a full-scale jump.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7);
  int rate = 0;
  int result = -2;
  // The header promises 20000 frames; 5000 follow.
  const std::string flac = convert(wavBytes(16, 1, 16000, samplesBytes(samples), 40000), rate, result);
  ASSERT_EQ(result, 0);
  // Equality includes the length: 5000 samples come out, with no silence added up to the promised
  // 20000.
  EXPECT_EQ(decodePcm(flac), samples);
}

TEST_F(SpeechFiles, EightBitSamplesAreUnsigned)
{
  // Built from single characters, since a string made from a literal would end at the leading zero
  // byte.
  const std::string data = {'\x00', '\x40', '\x80', '\xC0', '\xFF'};
  int rate = 0;
  int result = -2;
  const std::string flac = convert(wavBytes(8, 1, 8000, data, 5), rate, result);
  ASSERT_EQ(result, 0);
  // Each byte becomes (value - 128) * 256: 0x40 is 64, giving -64 * 256 = -16384, and 0xFF gives
  // 127 * 256 = 32512. The midpoint 0x80 is silence.
  EXPECT_EQ(decodePcm(flac), (std::vector<int16_t>{-32768, -16384, 0, 16384, 32512}));
}

TEST_F(SpeechFiles, WhatIsNotConverted)
{
  const std::string pcm = samplesBytes(std::vector<int16_t>(100, 5));
  struct sCase {
    const char* name;
    std::string wav;
  };
  // In the first case the extra chunk takes 8 + 81920 bytes after the 36 that precede it, so the
  // "data" tag starts at offset 81964, past the searched range, though the WAV is otherwise well
  // formed. The remaining cases break one thing each: the tag, the sample width, the channel count
  // or the length of the header.
  const sCase cases[] = {
      {"data tag beyond the first 81920 bytes", wavBytes(16, 1, 16000, pcm, 200, "LIST" + le(81920, 4) + std::string(81920, 'x'))},
      {"no data tag", "RIFF" + le(36, 4) + "WAVEfmt " + std::string(24, '\0')},
      {"24-bit samples", wavBytes(24, 1, 16000, std::string(300, '\1'), 300)},
      {"no channels", wavBytes(16, 0, 16000, pcm, 200)},
      {"shorter than a header", "RIFF"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts a file at the output path before each case, so the conversion starts with an earlier
    // result in place.
    m_root.writeFile("/Internal Card/out.flac", "old");
    int rate = 0;
    int result = 0;
    const std::string flac = convert(c.wav, rate, result);
    EXPECT_EQ(result, -1);
    // Holds when the output cannot be opened or when it decodes to no samples; either way no audio
    // is left to be taken for a result.
    EXPECT_FALSE(std::ifstream(flac).good() && !decodePcm(flac).empty());
  }
  int rate = 0;
  m_root.writeFile("/Internal Card/out.flac", "old");
  EXPECT_EQ(wavToFlac("/Internal Card/none.wav", "/Internal Card/out.flac", rate), -1);
  // An input that does not exist still costs the old output, so a caller cannot upload the speech
  // of an earlier recording by mistake.
  EXPECT_FALSE(std::ifstream(m_root.hostPath("/Internal Card/out.flac")).good()) << "the old FLAC is gone";
  EXPECT_EQ(wavToFlac("", "/Internal Card/out.flac", rate), -1);
  EXPECT_EQ(wavToFlac("/Internal Card/in.wav", "", rate), -1);
}

TEST(SpeechAnswer, TheLastFinalAlternativeWithAConfidenceIsTaken)
{
  struct sCase {
    const char* name;
    std::string body;
    bool found;
    std::string transcript;
  };
  // The body is judged line by line, and a line that is not JSON does not stop the search.
  // Position decides, not confidence: "б" at 0.1 wins over "а" at 0.9 because it comes later, and
  // "в" after it does not count because it has no confidence. `final` must be the JSON value true.
  const sCase cases[] = {
      {"empty first line, final second",
       "{\"result\":[]}\n{\"result\":[{\"alternative\":[{\"transcript\":\"привет\",\"confidence\":0.9}],\"final\":true}],"
       "\"result_index\":0}\n",
       true, "привет"},
      {"no confidence is not taken",
       "{\"result\":[{\"alternative\":[{\"transcript\":\"один\"}],\"final\":true}]}", false, ""},
      {"the last of several qualifying alternatives",
       "{\"result\":[{\"alternative\":[{\"transcript\":\"а\",\"confidence\":0.9},{\"transcript\":\"б\",\"confidence\":0.1},"
       "{\"transcript\":\"в\"}],\"final\":true}]}",
       true, "б"},
      {"final false is ignored",
       "{\"result\":[{\"alternative\":[{\"transcript\":\"нет\",\"confidence\":1}],\"final\":false}]}", false, ""},
      {"final as a string is not true",
       "{\"result\":[{\"alternative\":[{\"transcript\":\"нет\",\"confidence\":1}],\"final\":\"true\"}]}", false, ""},
      {"a later line replaces an earlier match",
       "{\"result\":[{\"alternative\":[{\"transcript\":\"раз\",\"confidence\":1}],\"final\":true}]}\n"
       "not json\n"
       "{\"result\":[{\"alternative\":[{\"transcript\":\"два\",\"confidence\":1}],\"final\":true}]}",
       true, "два"},
      {"transcript that is no string", "{\"result\":[{\"alternative\":[{\"transcript\":5,\"confidence\":1}],\"final\":true}]}",
       false, ""},
      {"result that is no array", "{\"result\":{\"final\":true}}", false, ""},
      {"CR LF lines", "{\"result\":[]}\r\n{\"result\":[{\"alternative\":[{\"transcript\":\"да\",\"confidence\":1}],\"final\":true}]}\r\n",
       true, "да"},
      {"empty body", "", false, ""},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string transcript;
    EXPECT_EQ(parseSpeechAnswer(c.body, transcript), c.found);
    // The transcript is compared only for a match; what it holds after a failed parse is left open
    // here.
    if (c.found) {
      EXPECT_EQ(transcript, c.transcript);
    }
  }
}

// What fitTone finds. The amplitude does not depend on the phase of the tone, so outputs with
// different delays can be compared directly.
struct sToneFit {
  double amplitude;
  double residualDb;  // what the sine leaves, against the sine's power
};

// Least squares of a sine and cosine of `hz` at 16 kHz over [first, last).
sToneFit fitTone(const std::vector<int16_t>& samples, int first, int last)
{
  // Sums for the normal equations of samples[i] = a * sin + b * cos: ss, sc and cc form the
  // symmetric 2x2 matrix, ys and yc the right-hand side.
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (int i = first; i < last; ++i) {
    // At 16 kHz one period of the tone is 16 samples.
    const double s = std::sin(2 * M_PI * 1000.0 * i / 16000);
    const double c = std::cos(2 * M_PI * 1000.0 * i / 16000);
    ss += s * s;
    sc += s * c;
    cc += c * c;
    ys += samples[i] * s;
    yc += samples[i] * c;
  }
  // Must not be zero, so the range has to cover enough of a period to tell sine from cosine. Over
  // 14000 samples, which are 875 whole periods, ss and cc are 7000 and sc is 0 up to rounding.
  const double det = ss * cc - sc * sc;
  // Cramer's rule for the two unknowns.
  const double a = (ys * cc - yc * sc) / det;
  const double b = (yc * ss - ys * sc) / det;
  double residual = 0, power = 0;
  // A second pass, because the residual needs a and b, which are known only after the whole range
  // has been summed.
  for (int i = first; i < last; ++i) {
    const double fitted = a * std::sin(2 * M_PI * 1000.0 * i / 16000) + b * std::cos(2 * M_PI * 1000.0 * i / 16000);
    residual += (samples[i] - fitted) * (samples[i] - fitted);
    power += fitted * fitted;
  }
  // hypot joins the sine and cosine parts into one amplitude. The ratio is of powers, hence 10 and
  // not 20 before the logarithm: -40 dB means the remainder holds a ten-thousandth of the tone's
  // power.
  return {std::hypot(a, b), 10 * std::log10(residual / power)};
}

// The declared state and scratch blocks fit the library: canaries around them stay whole, and
// the output matches libswresample's 48-to-16 kHz conversion of a 1 kHz tone.
TEST(WebRtcResampler, MatchesLibswresampleOnAOneKilohertzTone)
{
  // One second of input, which is exactly 100 blocks of 480 samples.
  constexpr int kIn = 48000;
  std::vector<int16_t> tone(kIn);
  for (int i = 0; i < kIn; ++i) tone[i] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * i / 48000)));

  // All members are arrays of 32-bit words, so no padding separates them, and a write one word
  // past the state or the scratch lands in a guard.
  struct sGuarded {
    uint32_t before[8];
    WebRtcSpl_State48khzTo16khz state;
    uint32_t between[8];
    int32_t scratch[kWebRtcResampleScratch];
    uint32_t after[8];
  } guarded;
  // Fills the state and scratch as well as the guards, so the reset that follows starts from a
  // dirty state and not from zeros.
  std::memset(&guarded, 0xA5, sizeof guarded);
  WebRtcSpl_ResetResample48khzTo16khz(&guarded.state);
  std::vector<int16_t> webrtc(kIn / 3);
  // The same state goes through all 100 blocks; resetting it between blocks would break the
  // filter's history at each boundary.
  for (int block = 0; block < kIn / kWebRtcResampleIn; ++block)
    WebRtcSpl_Resample48khzTo16khz(tone.data() + block * kWebRtcResampleIn, webrtc.data() + block * kWebRtcResampleOut,
                                   &guarded.state, guarded.scratch);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(guarded.before[i], 0xA5A5A5A5u);
    EXPECT_EQ(guarded.between[i], 0xA5A5A5A5u);
    EXPECT_EQ(guarded.after[i], 0xA5A5A5A5u);
  }

  SwrContext* swr = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  ASSERT_EQ(swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, 16000, &mono, AV_SAMPLE_FMT_S16, 48000, 0, nullptr), 0);
  ASSERT_EQ(swr_init(swr), 0);
  // The 256 extra samples leave room for what the flush adds.
  std::vector<int16_t> reference(kIn / 3 + 256);
  auto* out = reinterpret_cast<uint8_t*>(reference.data());
  const auto* in = reinterpret_cast<const uint8_t*>(tone.data());
  // The filter holds back its last samples, so this call may give fewer than 16000.
  int made = swr_convert(swr, &out, static_cast<int>(reference.size()), &in, kIn);
  ASSERT_GE(made, 0);
  uint8_t* rest = reinterpret_cast<uint8_t*>(reference.data() + made);
  // A null input drains the held samples, which are written right behind the first part.
  const int flushed = swr_convert(swr, &rest, static_cast<int>(reference.size()) - made, nullptr, 0);
  // Freed before the check, since a failing ASSERT leaves the test at once.
  swr_free(&swr);
  ASSERT_GE(flushed, 0);
  reference.resize(made + flushed);

  // The two filters delay the tone by different fractions of a sample: compare what each
  // made of it as a 1 kHz sine fitted over the middle of the second, and what is left over.
  const sToneFit ours = fitTone(webrtc, 1000, 15000);
  const sToneFit theirs = fitTone(reference, 1000, 15000);
  // The two gains may differ by 2 percent; the next check holds the reference to the same share of
  // the original 12000, which is 240.
  EXPECT_NEAR(ours.amplitude / theirs.amplitude, 1.0, 0.02);
  EXPECT_NEAR(theirs.amplitude, 12000, 240);
  EXPECT_LT(ours.residualDb, -40.0);
  EXPECT_LT(theirs.residualDb, -40.0);
  // Still a 1 kHz tone: one rising zero crossing per millisecond of the 0.875 s compared.
  int crossings = 0;
  // Starts one past the range's first sample because each step looks back at i - 1. 14000 samples
  // at 16 per period give 875 crossings, and the tolerance of 2 allows for noise and for where the
  // range cuts the wave.
  for (int i = 1001; i < 15000; ++i) crossings += webrtc[i - 1] < 0 && webrtc[i] >= 0;
  EXPECT_NEAR(crossings, 875, 2);
}

}  // namespace
