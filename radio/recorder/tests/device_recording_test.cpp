// The device's recordings are told by their first 29 bytes, exactly.
#include "radio/recorder/recorder.h"

#include "radio/mp3rec/device_recording_header.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPath = "/Internal Card/RUNTIME/RECORDS/test.mp3";

std::string header() { return std::string(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end()); }

}  // namespace

TEST(DeviceRecording, OnlyTheExactHeaderMarksARecording)
{
  cTempDeviceRoot root;
  // Starts with the sync bits of an MPEG audio frame, so the first case looks like a real
  // recording: header, then sound.
  const std::string frames = "\xff\xfb\x90\x64 and more frame bytes";
  struct Case {
    std::string name;
    std::string bytes;
    bool recording;
  };
  // Two refused cases keep the full 29 bytes, so their content must decide and not their length:
  // the model swap replaces 7 characters with 7, and the plain tag is 10 bytes plus 19 zeros. The
  // tag's explicit length of 10 keeps its zero bytes, which would otherwise end the string early.
  std::vector<Case> cases = {
      {"header and frames", header() + frames, true},
      {"header alone", header(), true},
      {"one byte short", header().substr(0, 28), false},
      {"empty", "", false},
      {"another model", header().replace(21, 7, "KVRA301"), false},
      {"a plain ID3v2.4 tag", std::string("ID3\x04\x00\x00\x00\x00\x00\x13", 10) + std::string(19, '\0'), false},
  };
  for (size_t i = 0; i < kDeviceRecordingHeader.size(); ++i) {
    std::string bytes = header() + frames;
    // Flipping the lowest bit gives a different byte whatever the value was, so a comparison that
    // left out position i would fail here.
    bytes[i] = static_cast<char>(bytes[i] ^ 0x01);
    cases.push_back({"byte " + std::to_string(i) + " changed", bytes, false});
  }
  for (const Case& c : cases) {
    root.writeFile(kPath, c.bytes);
    EXPECT_EQ(IsDeviceRecording(kPath), c.recording) << c.name;
  }
  EXPECT_FALSE(IsDeviceRecording("/Internal Card/RUNTIME/RECORDS/missing.mp3"));
}
