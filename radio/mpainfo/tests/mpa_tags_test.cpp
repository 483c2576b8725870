// Tags written around libmp3lame audio: which are found, in which order, and the audio range
// they leave; tags whose sizes reach outside the data are no tags. The first frame is always
// found at the audio begin, whatever the leading tag holds.
#include "radio/mp3rec/device_recording_header.h"
#include "radio/mpainfo/CMPAFileInfo.h"
#include "radio/mpainfo/tests/mpa_fixture.h"

#include <gtest/gtest.h>

using namespace mpa_test;

namespace {

// The size field holds the payload only: the 10-byte header and the optional 10-byte footer come
// on top, so id3v2(20000) is 20010 bytes and id3v2(300, 0, true) is 320.
Bytes id3v2(uint32_t payloadSize, uint8_t fill = 0, bool withFooter = false)
{
  Bytes tag;
  appendText(tag, "ID3");
  tag.insert(tag.end(), {0x04, 0x00, static_cast<uint8_t>(withFooter ? 0x10 : 0x00)});
  appendSynchsafe(tag, payloadSize);
  tag.resize(tag.size() + payloadSize, fill);
  // The four fake bytes go to offsets 14 to 17, the fifth to eighth payload bytes, so a payload of
  // 8 is the smallest that holds them; a shorter one would be written past its end.
  if (payloadSize >= 8) {
    // Something like a frame header inside the tag, as a picture may well hold.
    const uint8_t fake[] = {0xFF, 0xFB, 0x90, 0x64};
    std::copy(fake, fake + 4, tag.begin() + 14);
  }
  if (withFooter) {
    appendText(tag, "3DI");
    tag.insert(tag.end(), {0x04, 0x00, 0x10});
    appendSynchsafe(tag, payloadSize);
  }
  return tag;
}

Bytes id3v1()
{
  Bytes tag;
  appendText(tag, "TAG");
  tag.resize(128, ' ');
  // A zero at offset 125 followed by a nonzero byte at 126 is what tells version 1.1 from 1.0,
  // where both bytes belong to the comment text.
  tag[125] = 0;
  tag[126] = 7;  // track number: version 1.1
  return tag;
}

// An APE tag with header and footer; sizeField replaces the size written when not 0.
Bytes ape(uint32_t sizeField = 0)
{
  Bytes items;
  appendLE32(items, 5);
  appendLE32(items, 0);
  appendText(items, "Title");
  items.push_back(0);
  appendText(items, "Hello");
  // The size counts the items and the footer but not the header: 19 bytes of items give 51, while
  // the whole tag is 32 + 19 + 32 = 83 bytes.
  const uint32_t size = sizeField != 0 ? sizeField : static_cast<uint32_t>(items.size()) + 32;
  auto block = [&](uint32_t flags) {
    Bytes b;
    appendText(b, "APETAGEX");
    appendLE32(b, 2000);
    appendLE32(b, size);
    appendLE32(b, 1);
    appendLE32(b, flags);
    b.resize(32, 0);
    return b;
  };
  // Both blocks carry the top flag bit, which says that the tag has a header; the further bit 29
  // marks this one as the header itself, so the two differ in nothing else.
  Bytes tag = block(0xA0000000u);
  append(tag, items);
  append(tag, block(0x80000000u));
  return tag;
}

Bytes lyrics3v2()
{
  Bytes tag;
  appendText(tag, "LYRICSBEGININD0000210LYR00011Hello world");
  char digits[8];
  // The six digits count everything from LYRICSBEGIN up to the digits, here 40, so "000040" is
  // written; the digits and the nine-letter end marker are left out, and the tag is 55 bytes long.
  std::snprintf(digits, sizeof digits, "%06zu", tag.size());
  appendText(tag, digits);
  appendText(tag, "LYRICS200");
  return tag;
}

// This version stores no size, so its start can only be told from the begin marker. The misspelt
// marker has the same length, which leaves a block that differs from a real tag in one letter.
Bytes lyrics3v1(bool withBegin = true)
{
  Bytes tag;
  appendText(tag, withBegin ? "LYRICSBEGIN" : "LYRICSBEGUN");
  appendText(tag, "[00:01]Hello world");
  appendText(tag, "LYRICSEND");
  return tag;
}

// A MusicMatch tag; absolute file offsets in its offset block need where it will start.
Bytes musicMatch(const char* version, uint32_t extension, bool withHeader, uint32_t start)
{
  Bytes tag;
  if (withHeader) {
    appendText(tag, "18273645");
    tag.resize(256, ' ');
  }
  // Offsets are taken from the tag's size so far, so they are right with and without the 256-byte
  // header. With start 1000 and a header the image extension is at 1256 and the version block, 16
  // bytes on, at 1272.
  const uint32_t imageExtension = start + static_cast<uint32_t>(tag.size());
  appendText(tag, "jpg ");
  appendLE32(tag, 4);
  appendText(tag, "IMG!");
  tag.resize(tag.size() + 4, 0);  // unused
  const uint32_t versionInfo = start + static_cast<uint32_t>(tag.size());
  appendText(tag, "18273645");
  tag.resize(tag.size() + 248, ' ');
  tag.resize(tag.size() + extension, ' ');
  // Five offsets in file order: image extension, image data, the unused bytes, version block and
  // the extension area after it. They point into the file and not into the tag, so a tag built for
  // one start is wrong at any other.
  appendLE32(tag, imageExtension);
  appendLE32(tag, imageExtension + 4);
  appendLE32(tag, imageExtension + 12);
  appendLE32(tag, versionInfo);
  appendLE32(tag, versionInfo + 256);
  appendText(tag, "Brava Software Inc.             ");
  appendText(tag, version);
  tag.resize(tag.size() + 12, ' ');
  return tag;
}

struct ExpectedTag {
  const char* name;
  float version;
  uint32_t offset;
  uint32_t size;
};

}  // namespace

// Each case is written as leading bytes, the same audio and trailing bytes, then read back through
// CMPAFileInfo. The expected offsets are computed from the sizes of the built pieces, so they
// follow a change in the encoder's output.
TEST(MpaTags, FindsLeadingAndTrailingTagsAndTheAudioBetween)
{
  cTempFolder folder;
  const Bytes audio = readFile(makeMp3(folder, "raw.mp3", 44100, 2, false, false, false));
  // The audio has to start with a frame sync byte, without a tag of its own, or each expected
  // offset below would be off.
  ASSERT_EQ(audio[0], 0xFF);
  const uint32_t a = static_cast<uint32_t>(audio.size());
  const Bytes device(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end());
  const Bytes apeTag = ape();
  const uint32_t apeSize = static_cast<uint32_t>(apeTag.size());
  const uint32_t l2 = static_cast<uint32_t>(lyrics3v2().size());
  const uint32_t l1 = static_cast<uint32_t>(lyrics3v1().size());
  // Both of these tags are built for a start at the end of the bare audio, so they fit only cases
  // without leading bytes.
  const Bytes mm300 = musicMatch("3.00", 7868, false, a);
  const Bytes mm305 = musicMatch("3.05", 8004, true, a);
  const uint32_t mmHeaderless = static_cast<uint32_t>(mm300.size());
  const uint32_t mmWithHeader = static_cast<uint32_t>(mm305.size());
  const Bytes footerTag = id3v2(300, 0, true);

  // The expected tags stand in the order of the reader's list: trailing ones from the file's end
  // inwards, then the leading one. For "both ends" that is ID3v1, APE, ID3v2.
  struct Case {
    const char* what;
    Bytes leading;
    Bytes trailing;
    std::vector<ExpectedTag> tags;
  } cases[] = {
      {"device recording", device, {}, {{"ID3", 2.4f, 0, 29}}},
      {"leading tag over 16 KiB", id3v2(20000), {}, {{"ID3", 2.4f, 0, 20010}}},
      {"frame-like bytes in a small leading tag", id3v2(200, 0xFF), {}, {{"ID3", 2.4f, 0, 210}}},
      {"leading APE tag", apeTag, {}, {{"APE", 2.0f, 0, apeSize}}},
      {"ID3v1 after APE", {}, [&] { Bytes t = apeTag; append(t, id3v1()); return t; }(),
       {{"ID3", 1.1f, a + apeSize, 128}, {"APE", 2.0f, a, apeSize}}},
      {"Lyrics3 v2 before ID3v1", {}, [&] { Bytes t = lyrics3v2(); append(t, id3v1()); return t; }(),
       {{"ID3", 1.1f, a + l2, 128}, {"Lyrics3", 2.0f, a, l2}}},
      {"Lyrics3 v1", {}, lyrics3v1(), {{"Lyrics3", 1.0f, a, l1}}},
      {"MusicMatch 3.00", {}, mm300, {{"MM", 3.0f, a, mmHeaderless}}},
      {"MusicMatch 3.05 with header before ID3v1", {}, [&] { Bytes t = mm305; append(t, id3v1()); return t; }(),
       {{"ID3", 1.1f, a + mmWithHeader, 128}, {"MM", 3.05f, a, mmWithHeader}}},
      {"ID3v2 with footer at the end", {}, footerTag, {{"ID3", 2.4f, a, 320}}},
      {"both ends", id3v2(100), [&] { Bytes t = apeTag; append(t, id3v1()); return t; }(),
       {{"ID3", 1.1f, 110 + a + apeSize, 128}, {"APE", 2.0f, 110 + a, apeSize}, {"ID3", 2.4f, 0, 110}}},
      // Sizes that reach outside the data: no tag, and the bytes count as audio.
      {"APE larger than the file", {}, ape(0x7FFFFFF0u), {}},
      {"leading ID3v2 larger than the file", [] { Bytes t = id3v2(40); t[9] = 0x7F; t[8] = 0x7F; t[14] = 0; return t; }(), {}, {}},
      {"Lyrics3 v1 without its begin", {}, lyrics3v1(false), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = c.leading;
    append(file, audio);
    append(file, c.trailing);
    const std::string path = folder.file("tagged.mp3");
    writeFile(path, file);

    CMPAFileInfo info(path.c_str());
    // The count must match before the loop asks for tags by index, so a mismatch ends the test
    // here.
    ASSERT_EQ(info.m_tags->GetTagCount(), c.tags.size());
    uint32_t begin = 0;
    uint32_t end = static_cast<uint32_t>(file.size());
    for (size_t i = 0; i < c.tags.size(); ++i) {
      const CTag* tag = info.m_tags->GetTag(i);
      EXPECT_STREQ(tag->GetName(), c.tags[i].name) << i;
      EXPECT_NEAR(tag->GetVersion(), c.tags[i].version, 0.001) << i;
      EXPECT_EQ(tag->GetOffset(), c.tags[i].offset) << i;
      EXPECT_EQ(tag->GetSize(), c.tags[i].size) << i;
      // The audio range is worked out from the tags found: one at offset 0 moves the begin to its
      // end, and of the others the lowest offset is the end. Without tags the range is the whole
      // file.
      if (tag->GetOffset() == 0) begin = tag->GetEnd();
      else end = std::min(end, tag->GetOffset());
    }
    EXPECT_EQ(info.m_tags->GetBegin(), begin);
    EXPECT_EQ(info.m_tags->GetEnd(), end);
    EXPECT_EQ(info.m_firstFrame->GetOffset(), c.leading.size());

    std::unique_ptr<CMPAFrameInfo> last(info.GetFrame(CMPAFileInfo::eLast));
    ASSERT_NE(last, nullptr);
    // The last frame has to end where the real audio ends, also in the cases where rejected tag
    // bytes behind it count as audio.
    EXPECT_EQ(last->GetSubsequentHeaderOffset(), c.leading.size() + a);
    // A walk of the frames stays inside the audio.
    CMPAFrameInfo* f = info.GetFrame(CMPAFileInfo::eFirst);
    uint32_t lastEnd = 0;
    while (f != nullptr) {
      lastEnd = f->GetSubsequentHeaderOffset();
      f = info.GetFrame(CMPAFileInfo::eNext, f, true);
    }
    // Equality catches both a walk that stops early and one that takes trailing bytes for a frame.
    EXPECT_EQ(lastEnd, c.leading.size() + a);
  }
}

TEST(MpaTags, VbriHeaderIsReadAndAnOversizedTableIsNot)
{
  cTempFolder folder;
  const Bytes audio = readFile(makeMp3(folder, "raw.mp3", 44100, 2, false, false, false));
  const CMPAFrameHeader header(audio.data(), "raw");
  const uint32_t frameSize = header.CalcFrameSize();
  // The header starts at 36 and has 26 bytes before its table. Room for ten entries of 4 bytes is
  // asked for, though the entries written take 2 bytes each.
  ASSERT_GT(frameSize, 36u + 26u + 4u * 10u);

  auto withVbri = [&](uint16_t entriesMinusOne, uint16_t bytesPerEntry) {
    Bytes first(frameSize, 0);
    // The four header bytes of a real frame make the zero-filled block a frame of the same size,
    // so the real audio follows exactly where the next header is expected.
    std::copy(audio.begin(), audio.begin() + 4, first.begin());
    Bytes vbri;
    appendText(vbri, "VBRI");
    appendBE(vbri, 1, 2);                        // version
    appendBE(vbri, 576, 2);                      // delay
    appendBE(vbri, 75, 2);                       // quality
    appendBE(vbri, 40000, 4);                    // bytes
    appendBE(vbri, 100, 4);                      // frames
    appendBE(vbri, entriesMinusOne, 2);
    appendBE(vbri, 2, 2);                        // scale factor
    appendBE(vbri, bytesPerEntry, 2);
    appendBE(vbri, 10, 2);                       // frames per entry
    // The table written is the same whatever the two parameters claim, so the broken cases differ
    // from the good one in the header fields alone.
    for (int i = 0; i < 10; ++i) appendBE(vbri, 2000, 2);
    std::copy(vbri.begin(), vbri.end(), first.begin() + 36);
    Bytes file = first;
    append(file, audio);
    return file;
  };

  const std::string path = folder.file("vbri.mp3");
  writeFile(path, withVbri(9, 2));
  {
    CMPAFileInfo info(path.c_str());
    auto* vbri = dynamic_cast<CVBRIHeader*>(info.m_vbrHeader);
    ASSERT_NE(vbri, nullptr);
    EXPECT_EQ(vbri->m_offset, 36u);
    EXPECT_EQ(vbri->m_version, 1u);
    EXPECT_FLOAT_EQ(vbri->m_delay, 576.0f);
    EXPECT_EQ(vbri->m_quality, 75u);
    EXPECT_EQ(vbri->m_bytes, 40000u);
    EXPECT_EQ(vbri->m_frames, 100u);
    EXPECT_EQ(vbri->m_tableSize, 10u);
    // Whole seconds, rounded down: 115200 samples at 44100 Hz are about 2.6 seconds and give 2.
    EXPECT_EQ(vbri->m_lengthSec, 100u * 1152u / 44100u);
    // Ten entries of ten frames, each 4000 bytes after scaling.
    EXPECT_EQ(vbri->SeekPosition(0.0f), 0u);
    EXPECT_EQ(vbri->SeekPosition(50.0f), 20000u);
    // A quarter of the way is 2.5 entries, so the position is interpolated between 8000 and 12000.
    // Above 100 percent it stays at the end.
    EXPECT_EQ(vbri->SeekPosition(25.0f), 10000u);
    EXPECT_EQ(vbri->SeekPosition(100.0f), 40000u);
    EXPECT_EQ(vbri->SeekPosition(150.0f), 40000u);
  }

  struct Broken {
    const char* what;
    uint16_t entriesMinusOne;
    uint16_t bytesPerEntry;
  } broken[] = {{"table larger than the file", 0xFFFF, 4}, {"entries wider than 4 bytes", 9, 0x7FFF},
                {"entries of no bytes", 9, 0}};
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.what);
    writeFile(path, withVbri(b.entriesMinusOne, b.bytesPerEntry));
    CMPAFileInfo info(path.c_str());
    EXPECT_EQ(info.m_vbrHeader, nullptr);
    EXPECT_EQ(info.m_firstFrame->GetOffset(), 0u);
  }
}

TEST(MpaTags, LameInformationAfterAXingHeader)
{
  cTempFolder folder;
  const std::string path = makeMp3(folder, "vbr.mp3", 44100, 2, true, true, false);
  Bytes file = readFile(path);
  // The Xing header follows the 4-byte frame header and 32 bytes of side information, the size for
  // MPEG-1 with two channels.
  uint32_t xingAt = 4 + 32;
  ASSERT_EQ(std::string(file.begin() + xingAt, file.begin() + xingAt + 4), "Xing");
  struct Case {
    const char* encoder;
    bool old;
    const char* expected;
  } cases[] = {{"LAME3.100", false, "LAME3.100"}, {"LAME3.99.", false, "LAME3.99"}, {"LAME3.88 ", true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder);
    Bytes changed = file;
    // The identifier, flags, frame count, byte count, 100-byte seek table and quality take 4 + 4 +
    // 4 + 4 + 100 + 4 = 120 bytes, and the LAME tag comes next.
    const uint32_t lame = xingAt + 120;
    std::copy(c.encoder, c.encoder + 9, changed.begin() + lame);
    changed[lame + 9] = 0x13;   // revision 1, method 3
    changed[lame + 10] = 160;   // 16 kHz low-pass
    changed[lame + 20] = 128;
    writeFile(path, changed);
    CMPAFileInfo info(path.c_str());
    auto* xing = dynamic_cast<CXINGHeader*>(info.m_vbrHeader);
    ASSERT_NE(xing, nullptr);
    ASSERT_NE(xing->m_lameTag, nullptr);
    const CLAMETag& tag = *xing->m_lameTag;
    EXPECT_STREQ(tag.GetName(), "LAME");
    EXPECT_EQ(tag.IsOldVersion(), c.old);
    if (c.old) {
      // For an old version the encoder text is the full 20 bytes, so it includes the bytes patched
      // at 9 and 10. The case then ends, as its expected text is null and must not be compared.
      EXPECT_EQ(tag.GetEncoder(), std::string(changed.begin() + lame, changed.begin() + lame + 20));
      continue;
    }
    EXPECT_EQ(tag.GetEncoder(), c.expected);
    EXPECT_EQ(tag.GetTagRevision(), 1u);
    EXPECT_EQ(tag.GetVbrMethod(), 3u);
    EXPECT_EQ(tag.GetLowpassFrequency(), 16000u);
    EXPECT_EQ(tag.GetBitrate(), 128u);
  }
}
