// MP3 files of every sample rate from 8 to 48 kHz, mono and stereo, CBR and VBR, made by
// libmp3lame: the first frame's format, the Xing/Info header where the side information
// puts it, its frame count against a walk over every frame, and its seek table.
#include "radio/mpainfo/CMPAFileInfo.h"
#include "radio/mpainfo/tests/mpa_fixture.h"

#include <gtest/gtest.h>

using namespace mpa_test;

TEST(MpaFormats, FirstFrameXingHeaderAndFrameWalkOfEncodedFiles)
{
  struct Case {
    int sampleRate;
    int channels;
    bool vbr;
    int version;
    uint32_t samplesPerFrame;
    uint32_t sideInfo;
  } cases[] = {
      {8000, 1, false, 0, 576, 9},     {11025, 1, true, 0, 576, 9},     {12000, 2, false, 0, 576, 17},
      {16000, 1, true, 2, 576, 9},     {22050, 2, false, 2, 576, 17},   {24000, 2, true, 2, 576, 17},
      {32000, 1, false, 3, 1152, 17},  {44100, 2, true, 3, 1152, 32},   {48000, 2, false, 3, 1152, 32},
      {44100, 1, true, 3, 1152, 17},
  };
  cTempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, " << c.channels << " channels, "
                                    << (c.vbr ? "VBR" : "CBR"));
    const std::string path = makeMp3(folder, "f.mp3", c.sampleRate, c.channels, c.vbr);
    const Bytes bytes = readFile(path);
    CMPAFileInfo info(path.c_str());

    // ffmpeg writes a leading ID3v2 tag; the first frame follows it directly.
    ASSERT_GE(info.m_tags->GetTagCount(), 1u);
    EXPECT_STREQ(info.m_tags->GetTag(0)->GetName(), "ID3");
    EXPECT_GT(info.m_tags->GetBegin(), 0u);
    EXPECT_EQ(info.m_tags->GetEnd(), bytes.size());
    const CMPAFrameInfo* first = info.m_firstFrame;
    EXPECT_EQ(first->GetOffset(), info.m_tags->GetBegin());
    const CMPAFrameHeader& header = *first->m_header;
    EXPECT_EQ(header.m_version, c.version);
    EXPECT_EQ(header.m_layer, CMPAFrameHeader::eLayer3);
    EXPECT_EQ(header.m_sampleRate, static_cast<uint32_t>(c.sampleRate));
    EXPECT_EQ(header.m_samplesPerFrame, c.samplesPerFrame);
    EXPECT_EQ(header.IsMono(), c.channels == 1);

    auto* xing = dynamic_cast<CXINGHeader*>(info.m_vbrHeader);
    ASSERT_NE(xing, nullptr);
    EXPECT_EQ(xing->m_offset, first->GetOffset() + 4 + c.sideInfo);
    EXPECT_EQ(xing->IsInfo(), !c.vbr);
    ASSERT_EQ(xing->m_toc.size(), 100u);

    uint32_t frames = 0;
    uint32_t end = 0;
    uint32_t previous = 0;
    bool last = false;
    for (CMPAFrameInfo* f = info.GetFrame(CMPAFileInfo::eFirst); f != nullptr;
         f = info.GetFrame(CMPAFileInfo::eNext, f, true)) {
      if (frames > 0) {
        EXPECT_GT(f->GetOffset(), previous);
      }
      EXPECT_TRUE(f->m_header->IsCompatible(header));
      previous = f->GetOffset();
      end = f->GetSubsequentHeaderOffset();
      last = f->IsLast();
      ++frames;
    }
    // The Xing/Info frame itself is not counted in its header.
    EXPECT_EQ(frames, xing->m_frames + 1);
    EXPECT_EQ(end, bytes.size());
    EXPECT_TRUE(last);
    EXPECT_EQ(xing->m_bytes, bytes.size() - first->GetOffset());

    EXPECT_EQ(xing->SeekPosition(0.0f), 0u);
    EXPECT_EQ(xing->SeekPosition(100.0f), xing->m_bytes);
    uint32_t before = 0;
    for (float percent = 0.5f; percent < 100.0f; percent += 7.25f) {
      const uint32_t position = xing->SeekPosition(percent);
      EXPECT_GE(position, before) << percent;
      before = position;
    }
    EXPECT_NEAR(xing->SeekPosition(50.0f), xing->m_bytes / 2.0, xing->m_bytes / 10.0);
  }
}
