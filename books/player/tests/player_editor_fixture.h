// What the recording editor tests share: the device's own recordings (the recording header
// before MPEG audio frames made by ffmpeg) in the record folders of a fresh device root, the
// player reader opened on one of them as the player mode opens the internal card, a WAV file
// as the microphone with Stop pressed once a piece has been recorded, and the recordings
// decoded back by ffmpeg.
#pragma once

#include "app/keyboard/kbd.h"
#include "books/player/cBookMp3.h"
#include "books/stacks/cStackMp3Doc.h"
#include "radio/mp3rec/device_recording_header.h"
#include "radio/mp3rec/tests/recording_fixture.h"
#include "storage/media/cMedia.h"
#include "storage/media/record_folders.h"
#include "testsupport/iconv_recode.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace editor_test {

using spoken_test::Ids;

// Device paths in UTF-8, as the temporary root takes them.
const std::string kRecords = "/Internal Card/RUNTIME/RECORDS";
const std::string kMemoFolder = kRecords + "/Короткие заметки";
const std::string kVoiceFolder = kRecords + "/Записи диктофона";
const std::string kTemp = kRecords + "/tmp.mp3";

// Samples per frame of MPEG-2 layer III (22050 Hz) and of MPEG-1 layer III (48000 Hz).
constexpr long kFrame22k = 576;
constexpr long kFrame48k = 1152;

// A recording's audio as ffmpeg makes it: CBR without an Info frame, tags or bit reservoir, so
// that any frame boundary is a clean cut. The device records two channels.
struct sAudio {
  double seconds = 3;
  int rate = 22050;
  int kbps = 32;
  int channels = 2;
  bool silent = true;  // else a 440 Hz tone
};

// Equal bytes, reported by size and first difference rather than by the bytes themselves.
inline ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto difference = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                       << ", first difference at " << (difference.first - actual.begin());
}

class EditorTest : public recording_test::cRecordingTest {
protected:
  EditorTest()
  {
    known({"NO_SELECTION", "REC_ERR_AFTER", "REC_ERR_BEFORE", "REC_SEL_BEGIN_SET", "REC_SEL_END_SET", "DONE",
           "ERROR", "FILENUMBER", "FILE_FORMAT_UNKN", "CARD_ERROR", "CANCELLED_1", "NO_EXTERNAL_CARD", "FOLDER",
           "NUMBER", "UNDO_IMPOSSIBLE", "UNDO_DONE", "WILLBE", "CONFIRM_PLEASE", "DEL_RECORD", "DEL_ALL_RECS",
           "REC_SEL_DEL", "REC_EDIT_UNDO", "REC_SEL_REPLACED", "REC_AT_END_DONE", "REC_INSERTED", "EXPORT_ONE",
           "EXPORT_ALL", "REC_EXTRACT_RANGE", "HOUR_1", "HOUR_2", "HOUR_3", "MIN_1", "MIN_2", "MIN_3", "SEC_1",
           "SEC_2", "SEC_3", "0", "1_1", "1_2", "2_1", "2_2", "3", "4", "5", "7", "8", "9", "12", "FILE"});
    cStackMp3Doc::instance().clear();
    // No percentages from the wait sound between the prompts a test expects.
    settings().setValue("long_oper_method", "0");
    m_keys.ticks(1);
  }
  ~EditorTest() override
  {
    cStackMp3Doc::instance().clear();
    kbd_init();
    for (const char* key : {"long_oper_method", "last_internal_rectype"}) settings().setValue(key, "");
    for (int type = eRecFolderMemo; type <= eRecFolderNone; ++type) {
      const std::string folder = cMedia(eMediaTypeIntCard, type, kRecordsRoot).getRecFolderNameUtf8();
      for (const char* suffix : {" file", " offset", " media"}) settings().setString(folder + suffix, "");
    }
  }

  static std::string cp1251(const std::string& utf8) { return iconvRecode("UTF-8", "CP1251", utf8); }

  // Makes a device recording at the device path; its bytes.
  std::string makeRecording(const std::string& devicePath, const sAudio& audio = {})
  {
    const std::string out = m_root.root() + "/made.mp3";
    const std::string rate = std::to_string(audio.rate);
    const std::string seconds = std::to_string(audio.seconds);
    const std::string source = audio.silent ? "aevalsrc=0:s=" + rate + ":d=" + seconds
                                            : "sine=frequency=440:sample_rate=" + rate + ":duration=" + seconds;
    const bool made = runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                                  "-ac", std::to_string(audio.channels), "-ar", rate, "-c:a", "libmp3lame",
                                  "-b:a", std::to_string(audio.kbps) + "k", "-reservoir", "0", "-write_xing", "0",
                                  "-id3v2_version", "0", "-map_metadata", "-1", out});
    EXPECT_TRUE(made) << "ffmpeg could not make " << devicePath;
    std::string bytes(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end());
    std::ifstream in(out, std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    m_root.writeFile(devicePath, bytes);
    return bytes;
  }

  // Opens the internal card in the record folder as the player mode does, standing on the
  // file named (UTF-8, relative to the folder) at the offset.
  void open(cBookMp3& reader, int recFolderType, const std::string& relativePath, int offsetMs = 0)
  {
    settings().setInt("last_internal_rectype", recFolderType, false);
    if (recFolderType != eRecFolderNone) {
      const std::string folder = cMedia(eMediaTypeIntCard, recFolderType, kRecordsRoot).getRecFolderNameUtf8();
      settings().setString(folder + " file", cp1251(relativePath));
    }
    cMedia medium(eMediaTypeIntCard, recFolderType, kRecordsRoot);
    ASSERT_EQ(reader.loadBookForMedia(medium), 1);
    ASSERT_EQ(top().m_media.getRecFolderType(), recFolderType);
    ASSERT_EQ(top().path_, cp1251(relativePath));
    top().offset_ = offsetMs;
    newLines();
  }

  static cStackElementMp3Doc& top() { return *cStackMp3Doc::instance().currentMp3Doc(); }

  // Places the cursor and marks the selection's begin or end there.
  static void markBegin(cBookMp3& reader, int ms)
  {
    top().offset_ = ms;
    ASSERT_TRUE(reader.setSelectionBegin());
  }
  static void markEnd(cBookMp3& reader, int ms)
  {
    top().offset_ = ms;
    ASSERT_TRUE(reader.setSelectionEnd());
  }

  // Runs an edit that records a piece from the microphone (a loud tone), pressing Stop once
  // half a second has been encoded; the edit's result.
  template <typename Edit>
  bool withRecordedPiece(Edit edit)
  {
    // The tone outlasts the Stop however late a busy host lets it come: what is recorded is all tone.
    feedSine(22050, 1, 60.0, 8000);
    m_log.clear();
    bool result = false;
    {
      cWhen stop([this] { return encodedAtLeast(11025); }, [this] { m_keys.press(KBD_BIT_STOP); });
      result = edit();
    }
    m_keys.release();
    return result;
  }

  // Mono samples ffmpeg decodes from the recording at the device path. `clean` tells whether a
  // strict decoder found no error; the samples are those of a decoder that passes errors over.
  std::vector<int16_t> decode(const std::string& devicePath, bool& clean)
  {
    const std::string pcm = m_root.root() + "/decoded.raw";
    const std::string host = m_root.hostPath(devicePath);
    clean = runProgram({"ffmpeg", "-nostdin", "-v", "quiet", "-xerror", "-err_detect", "explode", "-y", "-i", host,
                        "-f", "s16le", "-ac", "1", pcm});
    if (!clean && !runProgram({"ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", host, "-f", "s16le", "-ac", "1", pcm}))
      return {};
    std::ifstream in(pcm, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * 2),
              reinterpret_cast<char*>(samples.data()));
    return samples;
  }

  // Samples decoded without any error; -1 when the decoder reported one.
  long decodedLength(const std::string& devicePath)
  {
    bool clean = false;
    const std::vector<int16_t> samples = decode(devicePath, clean);
    return clean ? static_cast<long>(samples.size()) : -1;
  }

  // The first and last sample (plus one) louder than a quiet floor; both 0 when none is.
  static std::pair<long, long> loudSpan(const std::vector<int16_t>& samples)
  {
    constexpr int kFloor = 1000;
    long first = -1;
    long last = -1;
    for (size_t i = 0; i < samples.size(); ++i) {
      if (samples[i] > kFloor || samples[i] < -kFloor) {
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i) + 1;
      }
    }
    return first < 0 ? std::pair<long, long>{0, 0} : std::pair<long, long>{first, last};
  }

  // Whether anything is at the device path (UTF-8).
  bool exists(const std::string& devicePath) const { return m_root.exists(devicePath); }
  std::string bytesOf(const std::string& devicePath) const { return m_root.readFile(devicePath); }
};

}  // namespace editor_test
