// The MP3 file edits on files made by ffmpeg: every output must decode without errors and
// last as long as the frames kept (within one frame), with the tags where they belong.
#include "radio/mp3edit/mp3_edit.h"

#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "radio/mp3rec/device_recording_header.h"
#include "radio/mpainfo/CMPAFileInfo.h"
#include "radio/mpainfo/tests/mpa_fixture.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace mpa_test;

namespace {

// Every encoded fixture is made at this rate, so the tests can turn seconds into samples with it.
constexpr uint32_t kRate = 44100;
// Samples per channel in one MPEG-1 Layer III frame, about 26 ms at 44100 Hz; it is also the
// tolerance for decoded lengths.
constexpr long kFrameSamples = 1152;

// A CBR sine of the given length; xing false leaves the Info frame out.
std::string makeCbr(const cTempFolder& folder, const std::string& name, int kbps, const std::string& seconds,
                    bool xing = false, int channels = 1)
{
  // An existing file of that name is overwritten (-y), which lets loops reuse one name.
  const std::string path = folder.file(name);
  std::vector<std::string> arguments = {
      "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=44100:duration=" + seconds, "-ac", std::to_string(channels), "-ar", "44100",
      "-c:a", "libmp3lame", "-b:a", std::to_string(kbps) + "k"};
  if (!xing) arguments.insert(arguments.end(), {"-write_xing", "0"});
  arguments.push_back(path);
  // Throws instead of returning an empty path, so a missing encoder is not mistaken for a failing
  // edit.
  if (!runProgram(arguments) || readFile(path).empty()) throw std::runtime_error("ffmpeg could not make " + path);
  return path;
}

// An ID3v1 tag has a fixed 128 bytes: the text fields are padded with zeros up to byte 127, and
// the genre is the last byte.
Bytes id3v1Tag()
{
  Bytes tag;
  appendText(tag, "TAG");
  appendText(tag, "Edited title");
  tag.resize(127, 0);
  tag.push_back(12);  // genre
  return tag;
}

// Samples ffmpeg decodes from the file (mono 16 bit), -1 when decoding reports an error.
long decodedSamples(const cTempFolder& folder, const std::string& path)
{
  const std::string pcm = folder.file("decoded.raw");
  // With -xerror and explode, damage that ffmpeg would otherwise conceal makes it fail, so a bad
  // seam between pieces shows up as -1.
  if (!runProgram({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-err_detect", "explode", "-y", "-i", path,
                   "-f", "s16le", "-ac", "1", pcm}))
    return -1;
  // Two bytes a sample, as the output is forced to one channel of s16le.
  return static_cast<long>(readFile(pcm).size() / 2);
}

// Frames whose first sample lies in [from, to) seconds, counted as the edits count them.
long framesBetween(double from, double to)
{
  // For 0.5 to 1.5 s: 57.42 and 19.14 frames round down to 57 and 19, so 38 frames. Rounding each
  // end separately matters, as the length alone would give 38.28.
  return static_cast<long>(std::floor(to * kRate / kFrameSamples)) -
         static_cast<long>(std::floor(from * kRate / kFrameSamples));
}

// Frames of the file by a walk of the parser.
long countFrames(const std::string& path)
{
  // Each step passes the previous frame back to GetFrame and does not use it again, as the scan in
  // getMP3RangePositionsEx does.
  CMPAFileInfo info(path.c_str());
  long frames = 0;
  for (CMPAFrameInfo* f = info.GetFrame(CMPAFileInfo::eAtOffset, nullptr, false, 0); f != nullptr;
       f = info.GetFrame(CMPAFileInfo::eNext, f, true))
    ++frames;
  return frames;
}

Bytes slice(const Bytes& bytes, size_t begin, size_t end)
{
  return Bytes(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(end));
}

// Gives each test an initialised key mailbox, a known wait-sound setting and a temporary folder
// for its files.
class Mp3Edit : public spoken_test::cSpokenTest {
protected:
  Mp3Edit()
  {
    // The edits poll the key mailbox from their first frame on, so it has to be set up before any
    // of them runs.
    kbd_init();
    settings().setValue("long_oper_method", "0");
  }
  ~Mp3Edit() override
  {
    settings().setValue("long_oper_method", "");
    // A key left behind by a failed test would otherwise reach the next edit that polls.
    g_KeyToSent.store(eScanNone);
  }
  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  cTempFolder m_folder;
};

// Checks the format as read from one file, then as compared between two, including input without
// any MP3 frame.
TEST_F(Mp3Edit, FormatInfoOfEncodedFilesAndOfNonAudio)
{
  struct Case {
    int channels;
    int kbps;
  } cases[] = {{1, 64}, {2, 128}, {1, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels " << c.kbps << " kbit/s");
    // Without the Info frame: LAME gives that frame the smallest bit rate its tag fits in.
    const std::string path = makeCbr(m_folder, "f.mp3", c.kbps, "1", false, c.channels);
    Mp3FormatInfo info;
    ASSERT_TRUE(getMP3FormatInfo(path.c_str(), info));
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sampleRate, kRate);
    // The case counts in kbit/s and the parser in bit/s: 64 becomes 64000.
    EXPECT_EQ(info.bitRate, static_cast<uint32_t>(c.kbps) * 1000);
  }
  const std::string text = m_folder.file("text.mp3");
  writeFile(text, Bytes(3000, 'x'));
  Mp3FormatInfo info;
  EXPECT_FALSE(getMP3FormatInfo(text.c_str(), info));
  EXPECT_FALSE(getMP3FormatInfo(m_folder.file("missing.mp3").c_str(), info));

  const std::string a = makeCbr(m_folder, "a.mp3", 64, "1");
  // Differs from a.mp3 in length only, which must not count as a difference of format; c.mp3
  // differs in bit rate and d.mp3 in channels.
  const std::string b = makeCbr(m_folder, "b.mp3", 64, "0.5");
  const std::string c = makeCbr(m_folder, "c.mp3", 96, "1");
  const std::string d = makeCbr(m_folder, "d.mp3", 64, "1", false, 2);
  EXPECT_TRUE(isMP3FormatSame(a.c_str(), b.c_str()));
  EXPECT_FALSE(isMP3FormatSame(a.c_str(), c.c_str()));
  EXPECT_FALSE(isMP3FormatSame(a.c_str(), d.c_str()));
  EXPECT_FALSE(isMP3FormatSame(a.c_str(), text.c_str()));
}

// Compares the returned offsets with a separate list of frame starts, then feeds bad ranges and
// bad files to the edits.
TEST_F(Mp3Edit, RangePositionsAreFrameStarts)
{
  const std::string path = makeCbr(m_folder, "src.mp3", 64, "3");
  CMPAFileInfo info(path.c_str());
  const uint32_t first = info.m_firstFrame->GetOffset();
  const uint32_t audioEnd = info.m_tags->GetEnd();
  // With a tag in front, an offset counted from the audio instead of from the file start would be
  // noticed.
  ASSERT_GT(first, 0u) << "the fixture has a leading ID3v2 tag";

  // Frame starts by a walk of the parser.
  std::vector<uint32_t> starts;
  for (CMPAFrameInfo* f = info.GetFrame(CMPAFileInfo::eAtOffset, nullptr, false, 0); f != nullptr;
       f = info.GetFrame(CMPAFileInfo::eNext, f, true))
    starts.push_back(f->GetOffset());
  // Three seconds make about 115 frames, enough for the indexes used below; 1.5 s needs number 57.
  ASSERT_GT(starts.size(), 100u);
  // The sample number is cut to a whole number and divided by 1152: 1.0 s is sample 44100, in
  // frame 38.
  const auto frameAt = [&](double seconds) { return starts[static_cast<size_t>(seconds * kRate) / kFrameSamples]; };

  struct Case {
    float start;
    float end;
    uint32_t s;
    uint32_t e;
  } cases[] = {
      {0.0f, 1.0f, first, frameAt(1.0)},
      {0.5f, 1.5f, frameAt(0.5), frameAt(1.5)},
      {1.0f, 100.0f, frameAt(1.0), audioEnd},
      {50.0f, 100.0f, audioEnd, audioEnd},
      {-5.0f, 1.0f, first, frameAt(1.0)},  // a negative time counts as the beginning
      {1.0f, 1e30f, frameAt(1.0), audioEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    // Preset to 1 so that an output left unwritten is not taken for a result.
    uint32_t s = 1;
    uint32_t e = 1;
    ASSERT_TRUE(getMP3RangePositionsEx(path.c_str(), c.start, c.end, s, e, nullptr));
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(e, c.e);
  }
  uint32_t s = 0;
  uint32_t e = 0;
  // Reversed times and NaN are refused even though the file itself is good.
  EXPECT_FALSE(getMP3RangePositionsEx(path.c_str(), 2.0f, 1.0f, s, e, nullptr));
  EXPECT_FALSE(getMP3RangePositionsEx(path.c_str(), std::nanf(""), 1.0f, s, e, nullptr));
  const std::string text = m_folder.file("text.mp3");
  writeFile(text, Bytes(3000, 'x'));
  EXPECT_FALSE(getMP3RangePositionsEx(text.c_str(), 0.0f, 1.0f, s, e, nullptr));
  EXPECT_FALSE(getMP3RangePositionsEx(m_folder.file("missing.mp3").c_str(), 0.0f, 1.0f, s, e, nullptr));
  const std::string out = m_folder.file("out.mp3");
  // The parser's refusal must come out of the edits as false, here for a bad source and below for
  // a bad recording.
  EXPECT_FALSE(replaceMP3Range(text.c_str(), nullptr, out.c_str(), 0.0f, 1.0f));
  EXPECT_FALSE(extractMP3Range(text.c_str(), out.c_str(), 0.0f, 1.0f));
  EXPECT_FALSE(appendMP3File(path.c_str(), text.c_str(), out.c_str()));
}

// Builds each expected output by hand from slices of the inputs and compares it byte for byte,
// then decodes it to see that the cut frames still play.
TEST_F(Mp3Edit, DeleteAndReplaceKeepHeadTailAndTags)
{
  const std::string plain = makeCbr(m_folder, "plain.mp3", 64, "3");
  Bytes source = readFile(plain);
  append(source, id3v1Tag());
  const std::string src = m_folder.file("src.mp3");
  writeFile(src, source);
  const long sourceSamples = decodedSamples(m_folder, src);
  // The last case starts at 2 s and must still find audio there.
  ASSERT_GT(sourceSamples, 2 * static_cast<long>(kRate));

  // A recording as the device makes it: no Info frame, which would trim the decoded length
  // wherever it lands first.
  const std::string repl = makeCbr(m_folder, "repl.mp3", 64, "1");
  CMPAFileInfo replInfo(repl.c_str());
  const uint32_t rb = replInfo.m_tags->GetBegin();
  const uint32_t re = replInfo.m_tags->GetEnd();
  const Bytes replBytes = readFile(repl);
  // Counted in whole frames, since that is what gets copied.
  const long replSamples = countFrames(repl) * kFrameSamples;

  struct Case {
    float start;
    float end;
    bool replace;
  } cases[] = {
      {0.0f, 1.0f, false}, {0.5f, 1.5f, false}, {1.0f, 100.0f, false},
      {0.0f, 1.0f, true},  {1.0f, 2.0f, true},  {2.0f, 100.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << (c.replace ? " replaced" : " deleted"));
    // The edit works out the same offsets itself; here they serve to cut the expected pieces.
    uint32_t s = 0;
    uint32_t e = 0;
    ASSERT_TRUE(getMP3RangePositionsEx(src.c_str(), c.start, c.end, s, e, nullptr));
    const std::string out = m_folder.file("out.mp3");
    ASSERT_TRUE(replaceMP3Range(src.c_str(), c.replace ? repl.c_str() : nullptr, out.c_str(), c.start, c.end));
    const Bytes result = readFile(out);

    Bytes expected = slice(source, 0, s);
    if (c.replace) append(expected, slice(replBytes, rb, re));
    append(expected, slice(source, e, source.size()));
    // Checked first, so that a wrong length is reported as such and stops the case before the
    // contents are compared.
    ASSERT_EQ(result.size(), expected.size());
    EXPECT_EQ(result, expected);
    // The ID3v1 tag stays the last thing of the file.
    EXPECT_EQ(slice(result, result.size() - 128, result.size()), id3v1Tag());

    // The cases ending at 100 s run past the file; without the limit, frames that do not exist
    // would be subtracted.
    const double end = std::min<double>(c.end, static_cast<double>(sourceSamples) / kRate);
    // Deleting 0.5 to 1.5 s takes 38 frames, so 38 * 1152 = 43776 samples fewer.
    long expectedSamples = sourceSamples - framesBetween(c.start, end) * kFrameSamples;
    if (c.replace) expectedSamples += replSamples;
    const long samples = decodedSamples(m_folder, out);
    ASSERT_GE(samples, 0) << "the output does not decode";
    // One frame of slack, because frames next to a cut may refer to bits of a neighbour that is
    // gone.
    EXPECT_NEAR(samples, expectedSamples, kFrameSamples);
  }
}

// The sources differ only in bit rate and length; both joining edits must refuse them.
TEST_F(Mp3Edit, ReplacementOfAnotherFormatIsRefusedBeforeAnyOutput)
{
  const std::string src = makeCbr(m_folder, "src.mp3", 64, "2");
  const std::string other = makeCbr(m_folder, "other.mp3", 128, "1");
  const std::string out = m_folder.file("out.mp3");
  EXPECT_FALSE(replaceMP3Range(src.c_str(), other.c_str(), out.c_str(), 0.5f, 1.0f));
  // The format is compared before the output is opened, so not even an empty file may appear.
  EXPECT_FALSE(std::filesystem::exists(out));

  cLogCapture log;
  EXPECT_FALSE(appendMP3File(src.c_str(), other.c_str(), out.c_str()));
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(log.contains("appendMP3File: MP3 format mismatch in=" + src + " append=" + other));
}

// Joins recordings with and without the device header to sources with and without a trailing tag.
TEST_F(Mp3Edit, AppendPutsRecordedAudioBeforeTheSourceTags)
{
  const std::string plain = makeCbr(m_folder, "plain.mp3", 64, "2");
  const std::string recordedPlain = makeCbr(m_folder, "recplain.mp3", 64, "1");
  struct Case {
    const char* name;
    bool sourceTag;
    bool deviceHeader;  // the recording begins as the recorder writes it
  } cases[] = {{"ID3v1 at the end", true, false}, {"no trailing tag", false, false},
               {"device recording", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes source = readFile(plain);
    // Taken before the tag is added, so it marks where the recording has to go in.
    const size_t audioEnd = source.size();
    if (c.sourceTag) append(source, id3v1Tag());
    const std::string src = m_folder.file("src.mp3");
    writeFile(src, source);

    // The recording without ffmpeg's ID3v2 tag: only its frames.
    CMPAFileInfo recInfo(recordedPlain.c_str());
    const Bytes recFile = readFile(recordedPlain);
    const Bytes recAudio = slice(recFile, recInfo.m_tags->GetBegin(), recInfo.m_tags->GetEnd());
    Bytes recorded;
    // The expected output holds recAudio alone, so this case fails if the header is copied into
    // the middle of the stream.
    if (c.deviceHeader) recorded.assign(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end());
    append(recorded, recAudio);
    const std::string rec = m_folder.file("rec.mp3");
    writeFile(rec, recorded);

    const std::string out = m_folder.file("out.mp3");
    ASSERT_TRUE(appendMP3File(src.c_str(), rec.c_str(), out.c_str()));
    Bytes expected = slice(source, 0, audioEnd);
    append(expected, recAudio);
    // Empty when the source has no tag; the recording then ends the file.
    append(expected, slice(source, audioEnd, source.size()));
    EXPECT_EQ(readFile(out), expected);

    const long samples = decodedSamples(m_folder, out);
    ASSERT_GE(samples, 0) << "the output does not decode";
    EXPECT_NEAR(samples, decodedSamples(m_folder, src) + decodedSamples(m_folder, rec), kFrameSamples);
  }
}

// Checks the header, the exact size and the decoded length of extracts, and that empty or reversed
// ranges are refused.
TEST_F(Mp3Edit, ExtractWritesADeviceRecording)
{
  const std::string src = makeCbr(m_folder, "src.mp3", 64, "3", true);
  // About 0.0261 s. The case built from it starts 1 ms inside frame 10 and ends 1 ms inside frame
  // 11; the margin keeps float rounding from moving either time into a neighbouring frame.
  const double frame = static_cast<double>(kFrameSamples) / kRate;
  struct Case {
    float start;
    float end;
    bool ok;
    long frames;
  } cases[] = {
      {0.5f, 1.5f, true, framesBetween(0.5, 1.5)},
      {0.0f, 100.0f, true, -1},  // everything: the file's own length
      {static_cast<float>(10 * frame + 0.001), static_cast<float>(11 * frame + 0.001), true, 1},
      {0.5f, 0.5f, false, 0},
      {0.5f, 0.51f, false, 0},  // start and end in one frame
      {1.5f, 0.5f, false, 0},
  };
  const long whole = decodedSamples(m_folder, src);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    const std::string out = m_folder.file("out.mp3");
    // All cases share this name, so an earlier result must not stand in for one that was not
    // written.
    std::filesystem::remove(out);
    ASSERT_EQ(extractMP3Range(src.c_str(), out.c_str(), c.start, c.end), c.ok);
    if (!c.ok) continue;
    uint32_t s = 0;
    uint32_t e = 0;
    ASSERT_TRUE(getMP3RangePositionsEx(src.c_str(), c.start, c.end, s, e, nullptr));
    const Bytes result = readFile(out);
    // Nothing but the header and the frames may be written, so the source's tags must be absent.
    ASSERT_EQ(result.size(), kDeviceRecordingHeader.size() + (e - s));
    EXPECT_TRUE(std::equal(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end(), result.begin()));
    if (c.frames == 1) {
      // ffmpeg opens no MP3 of a single frame at all; the parser checks it instead.
      CMPAFileInfo info(out.c_str());
      ASSERT_NE(info.m_firstFrame, nullptr);
      // The parser has to step over the device header and find the copied frame right behind it.
      EXPECT_EQ(info.m_firstFrame->GetOffset(), kDeviceRecordingHeader.size());
      EXPECT_EQ(info.m_firstFrame->GetFrameSize(), e - s);
      continue;
    }
    const long samples = decodedSamples(m_folder, out);
    ASSERT_GE(samples, 0) << "the output does not decode";
    if (c.frames < 0) {
      EXPECT_NEAR(samples, whole, kFrameSamples);
    } else {
      EXPECT_NEAR(samples, c.frames * kFrameSamples, kFrameSamples);
    }
  }
}

// Separates a key waiting before the progress object exists from one that arrives while it is in
// use.
TEST_F(Mp3Edit, StopBeforeTheEditIsDiscardedStopDuringItCancels)
{
  const std::string src = makeCbr(m_folder, "src.mp3", 64, "2");
  const std::string out = m_folder.file("out.mp3");
  {
    cLogCapture log;
    g_KeyToSent.store(eScanStop);
    // The constructor inside the edit takes the waiting key, so the edit runs to its end.
    EXPECT_TRUE(extractMP3Range(src.c_str(), out.c_str(), 0.5f, 1.5f));
    EXPECT_EQ(g_KeyToSent.load(), eScanNone);
    EXPECT_TRUE(log.contains("cMp3EditProgress::cMp3EditProgress: discard pending Stop before edit"));
  }

  struct Case {
    const char* name;
    int key;
    bool scan;  // cancelled in the frame scan, else in a copy
  } cases[] = {{"Stop in the scan", eScanStop, true},
               {"player event in the scan", eScanForceStop, true},
               {"Stop in the copy", eScanStop, false},
               {"player event in the copy", eScanForceStop, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cLogCapture log;
    // Has to exist before the key is stored; otherwise its constructor would discard eScanStop and
    // nothing would be cancelled.
    cMp3EditProgress progress;
    EXPECT_TRUE(progress.started());
    g_KeyToSent.store(c.key);
    if (c.scan) {
      uint32_t s = 0;
      uint32_t e = 0;
      EXPECT_FALSE(getMP3RangePositionsEx(src.c_str(), 0.5f, 1.5f, s, e, &progress));
    } else {
      FILE* in = fopen(src.c_str(), "rb");
      FILE* to = fopen(out.c_str(), "wb+");
      ASSERT_NE(in, nullptr);
      ASSERT_NE(to, nullptr);
      uint64_t written = 0;
      EXPECT_FALSE(copyMP3FileRange(in, to, 0, 10000, &progress, 10000, written, 20, 80, "test"));
      // The poll comes before the first read, so a key already waiting stops the copy with nothing
      // written.
      EXPECT_EQ(written, 0u);
      fclose(in);
      fclose(to);
    }
    EXPECT_EQ(g_KeyToSent.load(), eScanNone) << "the key is taken";
    EXPECT_TRUE(log.contains("cMp3EditProgress::cancelled: cancelled by key"));
  }
}

// Runs three copies on the same pair of files: one refused, one complete and one asking for more
// than the input holds.
TEST_F(Mp3Edit, CopyReportsProgressAndRefusesBadRanges)
{
  const std::string src = makeCbr(m_folder, "src.mp3", 64, "2");
  const Bytes bytes = readFile(src);
  const std::string out = m_folder.file("out.bin");
  cLogCapture log;
  cMp3EditProgress progress;
  FILE* in = fopen(src.c_str(), "rb");
  FILE* to = fopen(out.c_str(), "wb+");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(to, nullptr);
  uint64_t written = 0;
  EXPECT_FALSE(copyMP3FileRange(in, to, 200, 100, &progress, 100, written, 0, 100, "bad"));
  EXPECT_TRUE(log.contains("copyMP3FileRange: invalid range bad begin=200 end=100"));
  // Half of the total copied, with base 20 and span 80: 60 %.
  const uint32_t half = 10000;
  ASSERT_LT(half, bytes.size());
  // Goes in three blocks: after 4096, 8192 and 10000 bytes the share is 20, 40 and 50 percent,
  // reported as 36, 52 and 60.
  EXPECT_TRUE(copyMP3FileRange(in, to, 0, half, &progress, 2 * half, written, 20, 80, "first"));
  EXPECT_EQ(written, half);
  EXPECT_EQ(progress.lastPercent(), 60);
  // Beyond the end of the input the copy stops and fails.
  EXPECT_FALSE(copyMP3FileRange(in, to, half, static_cast<uint32_t>(bytes.size()) + 100, &progress, 2 * half,
                                written, 20, 80, "past-end"));
  EXPECT_TRUE(log.contains("copyMP3FileRange: fread made no progress past-end"));
  fclose(in);
  fclose(to);
  // The refused range wrote nothing and the failed copy wrote all there was to read, so together
  // the output equals the input. It is read after fclose, when the buffered bytes are in the file.
  EXPECT_EQ(readFile(out), bytes);
  progress.finish();
  EXPECT_EQ(progress.lastPercent(), 100);
}

}  // namespace
