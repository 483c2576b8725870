// The box model over fragmented M4A files made by ffmpeg (44.1 kHz stereo, 48 kHz mono; one
// index before the fragments, and an index per fragment): the head parse stops after the
// index, the index leads to every fragment, and the runs' sample sizes cut the media data into
// exactly the frames that ffmpeg's own ADTS copy holds.
#include "streaming/bassfc/isobmff.h"
#include "streaming/bassfc/tests/fragmented_m4a.h"

#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace isobmff;

namespace {

// Makes one ffmpeg file pair per case, an M4A and the ADTS copy of its audio, and runs each test
// over each case. The case's name ties the parts together: it is the file name in the shared
// folder, where m4a() and adts() find the bytes again, and the suffix of the test's name, so names
// must differ and keep to letters, digits and underscores. A test parses the bytes into a fresh
// Mp4Root, then checks the tree against the index, the ADTS frames, its own written form or a
// stream parse.
struct sM4aCase {
  const char* name;
  int rate;
  int channels;
  eM4aLayout layout;
};

const sM4aCase kCases[] = {
    {"global_44100_stereo", 44100, 2, eM4aGlobalIndex},
    {"global_48000_mono", 48000, 1, eM4aGlobalIndex},
    {"dash_44100_stereo", 44100, 2, eM4aIndexPerSegment},
    {"dash_48000_mono", 48000, 1, eM4aIndexPerSegment},
};
constexpr int kSeconds = 12;

void PrintTo(const sM4aCase& c, std::ostream* out)
{
  *out << c.name;
}

using Bytes = std::vector<uint8_t>;

// The raw AAC frames of an ADTS file (headers, with or without CRC, stripped).
std::vector<Bytes> adtsFrames(const Bytes& adts)
{
  std::vector<Bytes> frames;
  size_t at = 0;
  while (at + 7 <= adts.size()) {
    // Without the twelve set sync bits the walk has lost its place. The empty result then fails
    // the frame count check in the test instead of comparing garbage.
    if (adts[at] != 0xFF || (adts[at + 1] & 0xF0) != 0xF0) return {};
    const size_t header = (adts[at + 1] & 1) ? 7 : 9;
    // The 13-bit length counts the header too. With low bits 0, then 0x2F and 0x3F, it is 0 + 376
    // + 1 = 377, which leaves 370 bytes of frame after a 7-byte header.
    const size_t length = (size_t(adts[at + 3] & 3) << 11) | (size_t(adts[at + 4]) << 3) | (adts[at + 5] >> 5);
    // A length below the header's would turn the range around, and a length of 0 would keep the
    // loop on the spot.
    if (length < header || at + length > adts.size()) return {};
    frames.emplace_back(adts.begin() + long(at + header), adts.begin() + long(at + length));
    at += length;
  }
  return frames;
}

// The samples of every fragment: each run's sizes cut the media data box that follows it.
std::vector<Bytes> fragmentFrames(Mp4Root& root)
{
  std::vector<Bytes> frames;
  const auto& top = root.children();
  for (size_t i = 0; i + 1 < top.size(); ++i) {
    if (!top[i]->isType("moof")) continue;
    auto* run = findFirstOf<BoxTRUN>(top[i], "trun");
    // The samples are expected in the box right after the moof, cut from its first payload byte;
    // the run's data offset is not consulted.
    auto* mdat = dynamic_cast<UnknownBox*>(top[i + 1]);
    if (run == nullptr || mdat == nullptr || !(run->flags() & BoxTRUN::kSampleSizePresent)) return {};
    // A sample's duration word comes before its size word. With both present, sample 3 has its
    // size in word 3 * 2 + 1 = 7.
    const uint32_t sizeField = (run->flags() & BoxTRUN::kSampleDurationPresent) ? 1 : 0;
    size_t at = 0;
    for (uint32_t k = 0; k < run->sampleCount(); ++k) {
      const uint32_t size = run->sampleWords[k * run->fieldsPerSample() + sizeField];
      if (at + size > mdat->payload().size()) return {};
      frames.emplace_back(mdat->payload().begin() + long(at), mdat->payload().begin() + long(at + size));
      at += size;
    }
  }
  return frames;
}

std::vector<std::string> childTypes(const Box& box)
{
  std::vector<std::string> types;
  for (const Box* child : box.children()) types.emplace_back(child->type(), 4);
  return types;
}

// Prints the offset as well as the size, so two parses give equal text only if they agree on
// positions too.
void dumpTree(std::ostream& out, const Box* box, const std::string& indent)
{
  out << indent << std::string(box->type(), 4) << " " << box->size() << " @" << box->offset() << "\n";
  box->dump(out, indent);
  for (const Box* child : box->children()) dumpTree(out, child, indent + "  ");
}

class IsobmffM4a : public testing::TestWithParam<sM4aCase> {
protected:
  // Runs once before the suite's first test, so ffmpeg is not started anew for each one. The ADTS
  // file is copied from the finished M4A without encoding again, which is what lets the frames be
  // compared byte for byte.
  static void SetUpTestSuite()
  {
    s_folder = std::make_unique<cTempDeviceRoot>();
    for (const sM4aCase& c : kCases) {
      const std::string m4a = s_folder->root() + "/" + c.name + ".m4a";
      const std::string adts = s_folder->root() + "/" + c.name + ".aac";
      ASSERT_TRUE(makeFragmentedM4a(m4a, kSeconds, c.rate, c.channels, c.layout)) << c.name;
      ASSERT_TRUE(makeAdtsCopy(m4a, adts)) << c.name;
    }
  }
  static void TearDownTestSuite() { s_folder.reset(); }

  Bytes m4a() const { return readHostFile(s_folder->root() + "/" + GetParam().name + ".m4a"); }
  Bytes adts() const { return readHostFile(s_folder->root() + "/" + GetParam().name + ".aac"); }
  std::string m4aPath() const { return s_folder->root() + "/" + GetParam().name + ".m4a"; }

  static std::unique_ptr<cTempDeviceRoot> s_folder;
};

std::unique_ptr<cTempDeviceRoot> IsobmffM4a::s_folder;

}  // namespace

TEST_P(IsobmffM4a, HeadParseEndsAfterTheIndexBeforeTheFirstFragment)
{
  const Bytes file = m4a();
  ASSERT_GT(file.size(), 1000u);
  MemorySource source(file.data(), file.size());
  Mp4Root root;
  ASSERT_TRUE(root.parseUntilSidx(source));

  EXPECT_EQ(childTypes(root), (std::vector<std::string>{"ftyp", "moov", "sidx"}));
  auto* moov = root.children()[1];
  std::vector<Box*> headers;
  findAll(moov, headers, "mvhd");
  EXPECT_EQ(headers.size(), 1u);
  EXPECT_NE(findFirst(moov, "trak"), nullptr);
  auto* mdhd = findFirstOf<BoxMDHD>(&root, "mdhd");
  ASSERT_NE(mdhd, nullptr);
  EXPECT_EQ(mdhd->timescale, uint32_t(GetParam().rate));
  EXPECT_EQ(findFirstOf<BoxHDLR>(&root, "hdlr")->handlerType(), "soun");
  EXPECT_EQ(findFirstOf<BoxSTSD>(&root, "stsd")->format(), "mp4a");

  auto* sidx = findFirstOf<BoxSIDX>(&root, "sidx");
  ASSERT_NE(sidx, nullptr);
  // offset() is the position of the type field, 4 bytes into the box, so 4 comes off to get the
  // box's start before its size is added.
  EXPECT_EQ(source.tell(), sidx->offset() - 4 + sidx->size());
  uint32_t size = 0;
  char type[4];
  ASSERT_TRUE(readBoxHeader(source, size, type));
  EXPECT_EQ(std::string(type, 4), "moof");
}

TEST_P(IsobmffM4a, IndexLeadsToEveryFragment)
{
  const Bytes file = m4a();
  MemorySource source(file.data(), file.size());
  Mp4Root root;
  ASSERT_TRUE(root.parseUntilSidx(source));
  auto* sidx = findFirstOf<BoxSIDX>(&root, "sidx");
  ASSERT_NE(sidx, nullptr);
  ASSERT_GE(sidx->referenceCount(), 1u);

  // Each reference's size leads from one fragment to the next; together they cover the time.
  uint64_t position = sidx->offset() - 4 + sidx->size() + sidx->firstOffset;
  uint64_t duration = 0;
  for (size_t i = 0; i < sidx->referenceCount(); ++i) {
    ASSERT_TRUE(source.seek(position)) << i;
    uint32_t size = 0;
    char type[4];
    ASSERT_TRUE(readBoxHeader(source, size, type));
    EXPECT_EQ(std::string(type, 4), "moof") << i;
    // Three words describe a reference: size, duration and random access. The top bit of the first
    // is a type flag and is masked off; the other 31 bits are the distance to the next fragment.
    position += sidx->referenceWords[i * 3] & 0x7FFFFFFF;
    duration += sidx->referenceWords[i * 3 + 1];
  }
  if (GetParam().layout == eM4aGlobalIndex) {
    // Only the fragment random access box follows the last fragment.
    ASSERT_TRUE(source.seek(position));
    uint32_t size = 0;
    char type[4];
    ASSERT_TRUE(readBoxHeader(source, size, type));
    EXPECT_EQ(std::string(type, 4), "mfra");
    EXPECT_EQ(position + size, file.size());
    EXPECT_NEAR(double(duration) / sidx->timescale, kSeconds, 0.1);
  } else {
    // This layout's first index covers only its own fragment, about one second long.
    EXPECT_EQ(sidx->referenceCount(), 1u);
    EXPECT_NEAR(double(duration) / sidx->timescale, 1.0, 0.1);
  }
}

TEST_P(IsobmffM4a, RunsCutTheMediaDataIntoFfmpegsFrames)
{
  const Bytes file = m4a();
  MemorySource source(file.data(), file.size());
  Mp4Root root;
  ASSERT_TRUE(root.parse(source));
  EXPECT_EQ(source.tell(), file.size());

  const std::vector<Bytes> expected = adtsFrames(adts());
  // At 44.1 kHz this is 12 * 44100 / 1024 = 516, less 2, so at least 515 frames are needed. It
  // also keeps two empty results from passing as equal.
  ASSERT_GT(expected.size(), size_t(kSeconds * GetParam().rate / 1024 - 2));
  const std::vector<Bytes> frames = fragmentFrames(root);
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], expected[i]) << "frame " << i;
}

TEST_P(IsobmffM4a, WrittenTreeParsesToTheSameTree)
{
  const Bytes file = m4a();
  Mp4Root root;
  {
    MemorySource source(file.data(), file.size());
    ASSERT_TRUE(root.parse(source));
  }
  std::ostringstream first;
  root.write(first);
  // Only the size is compared with the file, because the writer leaves some fields as zeros, such
  // as a run's first-sample flags. A second round must then give the first one's bytes exactly.
  EXPECT_EQ(first.str().size(), file.size());

  const std::string bytes = first.str();
  Mp4Root again;
  MemorySource source(bytes.data(), bytes.size());
  ASSERT_TRUE(again.parse(source));
  std::ostringstream second;
  again.write(second);
  EXPECT_EQ(second.str(), bytes);
}

TEST_P(IsobmffM4a, StreamParseMatchesTheByteSource)
{
  const Bytes file = m4a();
  MemorySource source(file.data(), file.size());
  Mp4Root fromMemory;
  ASSERT_TRUE(fromMemory.parse(source));
  std::ifstream in(m4aPath(), std::ios::binary);
  Mp4Root fromStream;
  ASSERT_TRUE(fromStream.parseStream(in));
  std::ostringstream a;
  std::ostringstream b;
  dumpTree(a, &fromMemory, "");
  dumpTree(b, &fromStream, "");
  EXPECT_EQ(b.str(), a.str());
}

INSTANTIATE_TEST_SUITE_P(Layouts, IsobmffM4a, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<sM4aCase>& info) { return std::string(info.param.name); });
