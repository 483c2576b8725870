// Frame headers decoded from their four bytes, the header search with its limits, and the
// frame walk of CMPAFileInfo over hand-made frames, including successors a few bytes off.
#include "radio/mpainfo/CMPAFileInfo.h"
#include "radio/mpainfo/tests/mpa_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mpa_test;

namespace {

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo, no CRC: 417 bytes a frame.
const Bytes kMpeg1Header = {0xFF, 0xFB, 0x90, 0x64};
// 144 * 128000 / 44100 is 417.96, cut to a whole number; a padded frame has one byte more.
constexpr uint32_t kMpeg1Size = 417;

// Gives the error code of a refused header, or -1 when it is accepted. Zero would not do for
// success because it is the code of a failed open.
int errorOf(const Bytes& header)
{
  try {
    CMPAFrameHeader decoded(header.data(), "test");
  } catch (const CMPAException& error) {
    return error.GetErrorID();
  }
  return -1;
}

}  // namespace

// Each row gives four raw bytes and the values expected from them, chosen so that versions,
// layers, padding, channel modes and the Layer II tables all occur.
TEST(MpaFrameHeader, DecodesVersionsLayersAndSizes)
{
  struct Case {
    Bytes header;
    // As the rows show, 3 is MPEG-1, 2 is MPEG-2 and 0 is MPEG-2.5. The layer below counts the
    // other way round: 2 is Layer III and 0 is Layer I.
    int version;
    int layer;
    uint32_t sampleRate;
    uint32_t bitrate;
    uint32_t samplesPerFrame;
    uint32_t frameSize;
    // The top two bits of the fourth byte: 0x64 gives 1 (joint stereo), 0xC4 gives 3 (mono) and
    // 0x04 gives 0 (stereo).
    int channelMode;
    // Stays 32 except in joint stereo, where the mode extension sets it to (extension + 1) * 4:
    // 0x64 has extension 2 and gives 12, 0x54 has 1 and gives 8.
    uint32_t bound;
    // Nonzero only in Layer II rows, where it depends on the version, the bit rate per channel and
    // the sample rate: 48 kbit/s mono expects 3 at 32000 Hz but 2 at 44100 Hz.
    uint32_t allocationTable;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 3, 2, 44100, 128000, 1152, 417, 1, 12, 0},
      {{0xFF, 0xFB, 0x92, 0x64}, 3, 2, 44100, 128000, 1152, 418, 1, 12, 0},       // padded
      {{0xFF, 0xFB, 0x94, 0x54}, 3, 2, 48000, 128000, 1152, 384, 1, 8, 0},        // joint stereo, ext 1
      {{0xFF, 0xF3, 0x84, 0xC4}, 2, 2, 24000, 64000, 576, 192, 3, 32, 0},         // MPEG-2 mono
      {{0xFF, 0xE3, 0x80, 0xC4}, 0, 2, 11025, 64000, 576, 417, 3, 32, 0},         // MPEG-2.5 at 11025 Hz
      {{0xFF, 0xE3, 0x18, 0xC4}, 0, 2, 8000, 8000, 576, 72, 3, 32, 0},            // MPEG-2.5 at 8000 Hz
      {{0xFF, 0xFD, 0x84, 0x04}, 3, 1, 48000, 128000, 1152, 384, 0, 32, 0},       // Layer II 64/channel
      {{0xFF, 0xFD, 0x88, 0x04}, 3, 1, 32000, 128000, 1152, 576, 0, 32, 0},
      {{0xFF, 0xFD, 0x28, 0xC4}, 3, 1, 32000, 48000, 1152, 216, 3, 32, 3},        // Layer II 48 mono at 32 kHz
      {{0xFF, 0xFD, 0x20, 0xC4}, 3, 1, 44100, 48000, 1152, 156, 3, 32, 2},
      {{0xFF, 0xFD, 0xB0, 0x04}, 3, 1, 44100, 224000, 1152, 731, 0, 32, 1},       // 112 per channel
      {{0xFF, 0xF5, 0x80, 0xC4}, 2, 1, 22050, 64000, 1152, 417, 3, 32, 4},        // MPEG-2 Layer II
      {{0xFF, 0xFF, 0x80, 0x04}, 3, 0, 44100, 256000, 384, 4 * (12 * 256000 / 44100), 0, 32, 0},  // Layer I
  };
  for (const Case& c : cases) {
    // The casts to int make the bytes print as hex numbers instead of characters.
    SCOPED_TRACE(testing::Message() << std::hex << int(c.header[1]) << ' ' << int(c.header[2]) << ' '
                                    << int(c.header[3]));
    const CMPAFrameHeader header(c.header.data(), "test");
    EXPECT_EQ(header.m_version, c.version);
    EXPECT_EQ(header.m_lsf, c.version != 3);
    EXPECT_EQ(header.m_layer, c.layer);
    EXPECT_EQ(header.m_sampleRate, c.sampleRate);
    EXPECT_EQ(header.m_bitrate, c.bitrate);
    EXPECT_EQ(header.m_samplesPerFrame, c.samplesPerFrame);
    EXPECT_EQ(header.CalcFrameSize(), c.frameSize);
    EXPECT_EQ(header.m_channelMode, c.channelMode);
    EXPECT_EQ(header.m_bound, c.bound);
    EXPECT_EQ(header.m_allocationTableIndex, c.allocationTable);
  }
}

// The last two rows hold fields that are valid one by one; it is the pairing of bit rate and
// channel mode that Layer II forbids. Free format has a code of its own, 8, apart from the 7 of
// the other rows.
TEST(MpaFrameHeader, RefusesReservedAndFreeFormatHeaders)
{
  struct Case {
    const char* what;
    Bytes header;
    int code;
  } cases[] = {
      {"reserved version", {0xFF, 0xEB, 0x90, 0x64}, 7},
      {"reserved layer", {0xFF, 0xF9, 0x90, 0x64}, 7},
      {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x64}, 7},
      {"free format", {0xFF, 0xFB, 0x00, 0x64}, 8},
      {"sample-rate index 3", {0xFF, 0xFB, 0x9C, 0x64}, 7},
      {"emphasis 2", {0xFF, 0xFB, 0x90, 0x66}, 7},
      {"Layer II 224 kbit/s mono", {0xFF, 0xFD, 0xB0, 0xC4}, 7},
      {"Layer II 32 kbit/s stereo", {0xFF, 0xFD, 0x10, 0x04}, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.header), c.code) << c.what;
}

TEST(MpaFrameSearch, SkipsFreeFormatAndGivesUpAfterTheTolerance)
{
  Bytes data(100, 0);
  append(data, frame({0xFF, 0xFB, 0x00, 0x64}, 300));  // free format is never accepted
  // 100 zeros and 300 bytes of free format put the first acceptable header at 400.
  const uint32_t realOffset = static_cast<uint32_t>(data.size());
  append(data, frame(kMpeg1Header, kMpeg1Size));
  {
    CMPAMemoryStream stream(data.data(), static_cast<uint32_t>(data.size()));
    // Passed by reference: the search starts here and leaves the offset of the header it found.
    uint32_t offset = 0;
    CMPAFrameHeader header(&stream, offset, false, false, nullptr);
    EXPECT_EQ(offset, realOffset);
  }

  // The two rows stand on either side of the limit: a header after 16384 bytes is still found, one
  // byte further the search ends with code 5.
  struct Case {
    uint32_t zeros;
    int code;
  } cases[] = {{16384, -1}, {16385, 5}};
  for (const Case& c : cases) {
    Bytes padded(c.zeros, 0);
    append(padded, frame(kMpeg1Header, kMpeg1Size));
    CMPAMemoryStream stream(padded.data(), static_cast<uint32_t>(padded.size()));
    uint32_t offset = 0;
    // Stays -1 if the constructor does not throw, which is what the first row expects.
    int code = -1;
    try {
      CMPAFrameHeader header(&stream, offset, false, false, nullptr);
      EXPECT_EQ(offset, c.zeros);
    } catch (const CMPAException& error) {
      code = error.GetErrorID();
    }
    EXPECT_EQ(code, c.code) << c.zeros;
  }
}

TEST(MpaFrameWalk, FindsSuccessorsUpToThreeBytesOffExactlyAndFurtherBySearch)
{
  struct Case {
    int gap;  // bytes between frames 1 and 2 (negative: frame 1 cut short)
    // Whether a search in exact mode, started where frame 1 should end, finds frame 2. The rows
    // with gaps 3 and 4 mark its limit.
    bool exactFinds;
  } cases[] = {{0, true}, {2, true}, {-2, true}, {3, true}, {4, false}, {40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Bytes data = frame(kMpeg1Header, kMpeg1Size);
    if (c.gap < 0) {
      // A gap of -2 leaves 415 bytes, so frame 2 begins before the place computed from frame 1's
      // header.
      data.resize(data.size() - static_cast<size_t>(-c.gap));
    } else {
      data.resize(data.size() + static_cast<size_t>(c.gap), 0);
    }
    const uint32_t second = static_cast<uint32_t>(data.size());
    // Frame 2 is followed by two more, so a check of its successors has something to find.
    for (int i = 0; i < 3; ++i) append(data, frame(kMpeg1Header, kMpeg1Size));

    CMPAMemoryStream probe(data.data(), static_cast<uint32_t>(data.size()));
    // Always the computed end of an intact frame 1, whatever the gap really is.
    uint32_t exactOffset = kMpeg1Size;
    bool exactFound = true;
    try {
      CMPAFrameHeader header(&probe, exactOffset, true, false, nullptr);
    } catch (const CMPAException& error) {
      exactFound = false;
      EXPECT_EQ(error.GetErrorID(), 5);
    }
    EXPECT_EQ(exactFound, c.exactFinds);

    CMPAFileInfo info(new CMPAMemoryStream(data.data(), static_cast<uint32_t>(data.size())));
    ASSERT_EQ(info.m_firstFrame->GetOffset(), 0u);
    CMPAFrameInfo* next = info.GetFrame(CMPAFileInfo::eNext, info.m_firstFrame, false);
    ASSERT_NE(next, nullptr);
    // Expected for every gap, also for 4 and 40 where the exact search has just failed: the walk
    // must then find the frame by a wider search.
    EXPECT_EQ(next->GetOffset(), second);
    // With false as the third argument the old frame stays valid and the new one belongs to the
    // caller. The loops that pass true delete nothing themselves.
    delete next;
  }
}

TEST(MpaFrameWalk, WalksForwardAndBackAndMarksTheLastFrame)
{
  Bytes data;
  for (int i = 0; i < 10; ++i) append(data, frame(kMpeg1Header, kMpeg1Size));
  CMPAFileInfo info(new CMPAMemoryStream(data.data(), static_cast<uint32_t>(data.size())));
  EXPECT_FALSE(info.m_firstFrame->IsLast());
  // The frame bodies are all zero, so neither a Xing/Info nor a VBRI marker can be found.
  EXPECT_EQ(info.m_vbrHeader, nullptr);

  std::vector<uint32_t> offsets;
  bool lastSeen = false;
  for (CMPAFrameInfo* f = info.GetFrame(CMPAFileInfo::eFirst); f != nullptr;
       f = info.GetFrame(CMPAFileInfo::eNext, f, true)) {
    // The offset is copied at once, because the step to the next frame is given f to dispose of.
    offsets.push_back(f->GetOffset());
    // Overwritten on every pass, so after the loop it tells about the final frame only.
    lastSeen = f->IsLast();
  }
  ASSERT_EQ(offsets.size(), 10u);
  for (size_t i = 0; i < offsets.size(); ++i) EXPECT_EQ(offsets[i], i * kMpeg1Size);
  EXPECT_TRUE(lastSeen);

  std::unique_ptr<CMPAFrameInfo> last(info.GetFrame(CMPAFileInfo::eLast));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetOffset(), 9 * kMpeg1Size);
  std::unique_ptr<CMPAFrameInfo> previous(info.GetFrame(CMPAFileInfo::ePrevious, last.get()));
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->GetOffset(), 8 * kMpeg1Size);
  // Offset 500 lies inside the second frame (417 to 833), so the search goes forward to the next
  // start, 834, and not back to 417.
  std::unique_ptr<CMPAFrameInfo> atOffset(info.GetFrame(CMPAFileInfo::eAtOffset, nullptr, false, 500));
  ASSERT_NE(atOffset, nullptr);
  EXPECT_EQ(atOffset->GetOffset(), 2 * kMpeg1Size);
  EXPECT_EQ(info.GetFrame(CMPAFileInfo::eAtOffset, nullptr, false, static_cast<uint32_t>(data.size())), nullptr);
}

TEST(MpaFileStream, ReportsOpenAndEndOfFileErrorsWithTheirFunction)
{
  cTempFolder folder;
  try {
    CMPAFileStream stream(folder.file("missing.mp3").c_str());
    // Reached only if the constructor did not throw; without it a missing exception would pass
    // unnoticed.
    ADD_FAILURE() << "opened a missing file";
  } catch (const CMPAException& error) {
    EXPECT_EQ(error.GetErrorID(), 0);
    EXPECT_TRUE(error.IsFileError());
    EXPECT_STREQ(error.GetFunctionName(), "fopen");
    EXPECT_STREQ(error.GetErrorDescription(), "Can't open the file.");
  }

  Bytes data(5000);
  // Multiplying by the odd number 7 makes the pattern repeat only after 256 bytes, so a read that
  // is a few bytes off shows up as a mismatch.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  writeFile(folder.file("data.bin"), data);
  CMPAFileStream stream(folder.file("data.bin").c_str());
  EXPECT_EQ(stream.GetSize(), 5000u);
  // The reads jump forward and back, so data kept from an earlier read must not be returned for a
  // later one. Two of them end exactly at byte 5000, which is still allowed.
  struct Case {
    uint32_t offset;
    uint32_t count;
    bool reverse;
  } reads[] = {{0, 4, false}, {4000, 4, false}, {100, 3000, false}, {4990, 10, true}, {10, 4, true}, {0, 5000, false}};
  for (const Case& c : reads) {
    uint32_t offset = c.offset;
    const uint8_t* bytes = stream.ReadBytes(c.count, offset, true, c.reverse);
    // The offset moves forward by the count for reverse reads too, and their bytes also start at
    // the given offset.
    EXPECT_EQ(offset, c.offset + c.count);
    EXPECT_TRUE(std::equal(bytes, bytes + c.count, data.begin() + c.offset)) << c.offset;
  }
  // Three bytes left, none left, and an offset far beyond the data.
  for (uint32_t start : {4997u, 5000u, 0xFFFFFFF0u}) {
    uint32_t offset = start;
    try {
      stream.ReadBytes(4, offset, true);
      ADD_FAILURE() << "read past the end at " << start;
    } catch (const CMPAEndOfFileException& error) {
      EXPECT_EQ(error.GetErrorID(), 6);
      // A failed read must leave the offset where it was, even though moving it was asked for.
      EXPECT_EQ(offset, start);
    }
  }
}
