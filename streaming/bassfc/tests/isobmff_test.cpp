// The box model over bytes made by hand: the factory's choices, the layouts of the typed boxes
// and their write-back, the search, the dumps, and a table of malformed sizes that must fail
// the parse (never loop, never throw, never allocate what the file cannot hold).
#include "streaming/bassfc/isobmff.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace isobmff;

namespace {

// Builds files as byte strings from the inside out: u16, u32 and u64 write big-endian numbers, box
// and fullBox put a header with the right size around a body, and boxSized lets the size lie. A
// test feeds such a string to parseAll or to a source or stream of its own, then compares fields,
// dump text or written bytes with values worked out from the string. Since the strings also serve
// as expected output, a builder's layout and the fixed byte positions in the tests must change
// together.
std::string u16(uint16_t v)
{
  return {char(v >> 8), char(v)};
}

// The braces make a string of exactly four characters, so zero bytes count like others. The casts
// keep the low byte of each shift: 0x305 becomes 00 00 03 05.
std::string u32(uint32_t v)
{
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string u64(uint64_t v)
{
  return u32(uint32_t(v >> 32)) + u32(uint32_t(v));
}

std::string zeros(size_t n)
{
  return std::string(n, '\0');
}

// A box whose size field is given (it may lie about the body).
std::string boxSized(uint32_t size, const std::string& type, const std::string& body)
{
  // Cuts the type to four bytes but does not fill up a shorter one. A type with a zero byte has to
  // come as a std::string of length 4, because a plain literal would end at the zero and shift the
  // body by a byte.
  return u32(size) + type.substr(0, 4) + body;
}

std::string box(const std::string& type, const std::string& body)
{
  return boxSized(uint32_t(8 + body.size()), type, body);
}

// Version and flags share one word, the version in the top byte, so flags must stay within 24
// bits. The header takes 12 bytes in all.
std::string fullBox(const std::string& type, uint8_t version, uint32_t flags, const std::string& body)
{
  return box(type, u32((uint32_t(version) << 24) | flags) + body);
}

std::string matrix()
{
  std::string m;
  for (uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) m += u32(v);
  return m;
}

// The body adds up to 96 bytes and the box to 108, the smallest size that the malformed table
// below accepts for this type. The 11 and 12 fill the two time fields.
std::string mvhd(uint32_t timescale, uint32_t duration)
{
  return fullBox("mvhd", 0, 0,
                 u32(11) + u32(12) + u32(timescale) + u32(duration) + u32(0x10000) + u32(0x01000000) + zeros(8) +
                     matrix() + zeros(24) + u32(2));
}

// Three words make one reference, so the number of words has to be a multiple of 3; a remainder
// would be written but not counted. The box is 32 bytes plus 4 per word.
std::string sidxV0(uint32_t ept, uint32_t first, const std::vector<uint32_t>& words)
{
  std::string refs;
  for (uint32_t w : words) refs += u32(w);
  return fullBox("sidx", 0, 0, u32(1) + u32(44100) + u32(ept) + u32(first) + u32(uint32_t(words.size() / 3)) + refs);
}

std::string sidxV1(uint64_t ept, uint64_t first, const std::vector<uint32_t>& words)
{
  std::string refs;
  for (uint32_t w : words) refs += u32(w);
  return fullBox("sidx", 1, 0, u32(1) + u32(44100) + u64(ept) + u64(first) + u32(uint32_t(words.size() / 3)) + refs);
}

// flags 0x305: data offset, first-sample flags, duration and size per sample.
std::string trun305(const std::vector<std::pair<uint32_t, uint32_t>>& durationSize)
{
  std::string samples;
  for (auto [duration, size] : durationSize) samples += u32(duration) + u32(size);
  // The fixed part is 24 bytes: a 12-byte header, the count, the data offset and the first-sample
  // flags. Each sample adds 8.
  return fullBox("trun", 0, 0x305, u32(uint32_t(durationSize.size())) + u32(100) + u32(0x02000000) + samples);
}

// moof and traf become containers, while mfhd and tfhd become unknown boxes whose bytes are kept
// as they are.
std::string moof(const std::string& trun)
{
  return box("moof", fullBox("mfhd", 0, 0, u32(1)) + box("traf", fullBox("tfhd", 0, 0x20000, u32(1)) + trun));
}

// A small fragmented file: ftyp, moov (mvhd, trak), sidx, then two moof/mdat pairs.
struct sSmallFile {
  // A prefix of bytes: its length is where parseUntilSidx has to stop.
  std::string head;
  std::string bytes;
};

sSmallFile smallFile()
{
  const std::string ftyp = box("ftyp", "M4A " + u32(512) + "isomiso2");
  const std::string trak =
      box("trak", box("mdia", fullBox("hdlr", 0, 0, zeros(4) + "soun" + zeros(12) + "Sound" + zeros(1))));
  const std::string moov = box("moov", mvhd(44100, 441000) + trak);
  // Each reference is a size, a duration of one second and a random access word whose top bit is
  // set. The 100 bytes are not the fragments' real sizes, which are 126 and 93, and the tests here
  // do not seek by them.
  const std::string sidx = sidxV0(0, 0, {100, 44100, 0x90000000u, 100, 44100, 0x90000000u});
  sSmallFile file;
  file.head = ftyp + moov + sidx;
  file.bytes = file.head + moof(trun305({{1024, 10}, {1024, 20}})) + box("mdat", zeros(30)) +
               moof(trun305({{1024, 5}})) + box("mdat", zeros(5));
  return file;
}

// The whole tree as text: each box's type and its dump lines, children indented.
void dumpBoxTree(std::ostream& out, const Box* box, const std::string& indent)
{
  out << indent << std::string(box->type(), 4) << " " << box->size() << "\n";
  box->dump(out, indent);
  for (const Box* child : box->children()) dumpBoxTree(out, child, indent + "  ");
}

std::string treeText(const Box& root)
{
  std::ostringstream out;
  dumpBoxTree(out, &root, "");
  return out.str();
}

// The source ends with this call and a caller may pass a temporary string, so the tree must own
// whatever a later dump or write needs.
bool parseAll(Mp4Root& root, const std::string& bytes)
{
  MemorySource source(bytes.data(), bytes.size());
  return root.parse(source);
}

std::vector<std::string> boxChildTypes(const Box& box)
{
  std::vector<std::string> types;
  for (const Box* child : box.children()) types.emplace_back(child->type(), 4);
  return types;
}

}  // namespace

TEST(IsobmffHead, ParseUntilSidxStopsRightAfterTheIndex)
{
  const sSmallFile file = smallFile();
  MemorySource source(file.bytes.data(), file.bytes.size());
  Mp4Root root;

  ASSERT_TRUE(root.parseUntilSidx(source));

  EXPECT_EQ(boxChildTypes(root), (std::vector<std::string>{"ftyp", "moov", "sidx"}));
  EXPECT_EQ(source.tell(), file.head.size());
  const Box* moov = root.children()[1];
  EXPECT_EQ(boxChildTypes(*moov), (std::vector<std::string>{"mvhd", "trak"}));
  auto* mvhdBox = findFirstOf<BoxMVHD>(&root, "mvhd");
  ASSERT_NE(mvhdBox, nullptr);
  EXPECT_EQ(mvhdBox->timescale, 44100u);
  EXPECT_EQ(mvhdBox->duration, 441000u);
  EXPECT_EQ(mvhdBox->nextTrackId, 2u);
  auto* hdlr = findFirstOf<BoxHDLR>(&root, "hdlr");
  ASSERT_NE(hdlr, nullptr);
  EXPECT_EQ(hdlr->handlerType(), "soun");
  EXPECT_EQ(hdlr->name, "Sound");
  // The offset is the type field's position: the users count segment positions from it.
  auto* sidx = findFirstOf<BoxSIDX>(&root, "sidx");
  ASSERT_NE(sidx, nullptr);
  // With head parts of 24, 170 and 56 bytes the index starts at 194, its type field at 198, and
  // 198 - 4 + 56 = 250 is the head's length.
  EXPECT_EQ(sidx->offset() - 4 + sidx->size(), file.head.size());
  EXPECT_EQ(findFirst(&root, "moof"), nullptr);
}

TEST(IsobmffFactory, ChoosesTheClassByTheExactTypeBytes)
{
  // The fourth byte is a zero here and a space in the next line, and this alone decides between a
  // container and an unknown box.
  EXPECT_NE(dynamic_cast<BoxSimpleList*>(createBox(std::string("dts\0", 4).data(), 8).get()), nullptr);
  EXPECT_NE(dynamic_cast<UnknownBox*>(createBox("dts ", 8).get()), nullptr);
  for (const char* type : {"moov", "trak", "mdia", "minf", "stbl", "udta", "moof", "traf", "edts"})
    EXPECT_NE(dynamic_cast<BoxSimpleList*>(createBox(type, 8).get()), nullptr) << type;
  for (const char* type : {"mdat", "mfhd", "tfhd", "tfdt", "mvex", "MOOV"})
    EXPECT_NE(dynamic_cast<UnknownBox*>(createBox(type, 8).get()), nullptr) << type;
  EXPECT_NE(dynamic_cast<BoxSTSD*>(createBox("stsd", 16).get()), nullptr);
  EXPECT_NE(dynamic_cast<BoxSTYP*>(createBox("styp", 16).get()), nullptr);
  EXPECT_TRUE(createBox("stsz", 16)->isFullBox());
  EXPECT_FALSE(createBox("ftyp", 16)->isFullBox());
  EXPECT_FALSE(createBox("moov", 16)->isFullBox());
}

TEST(IsobmffFactory, UnknownBoxesAboveTenMebibytesAreOnlyReferenced)
{
  constexpr uint32_t kLimit = 10485760;
  // The limit is on the whole box size with its header: 10485760 is still loaded, one byte more is
  // not.
  for (uint32_t size : {kLimit, kLimit + 1}) {
    SCOPED_TRACE(size);
    // The ftyp box takes 16 bytes, so the mdat payload begins at 16 + 8 = 24. The free box behind
    // it shows that the parser also gets past a payload it did not load.
    const std::string bytes = box("ftyp", "M4A " + u32(0)) + boxSized(size, "mdat", std::string(size - 8, 'a')) +
                              box("free", "");
    Mp4Root root;
    MemorySource source(bytes.data(), bytes.size());
    ASSERT_TRUE(root.parse(source));
    ASSERT_EQ(root.children().size(), 3u);
    const Box* mdat = root.children()[1];
    if (size == kLimit) {
      auto* loaded = dynamic_cast<const UnknownBox*>(mdat);
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(loaded->payload().size(), kLimit - 8);
      EXPECT_EQ(loaded->payload().back(), 'a');
    } else {
      auto* ref = dynamic_cast<const UnknownBoxRef*>(mdat);
      ASSERT_NE(ref, nullptr);
      EXPECT_EQ(ref->payloadOffset(), 16u + 8u);
    }
    EXPECT_EQ(source.tell(), bytes.size());
  }
}

TEST(IsobmffBoxes, EmptyFreeBoxHasAnEmptyPayload)
{
  const std::string bytes = box("free", "") + box("free", "xyz");
  Mp4Root root;
  ASSERT_TRUE(parseAll(root, bytes));
  ASSERT_EQ(root.children().size(), 2u);
  EXPECT_TRUE(dynamic_cast<BoxFREE*>(root.children()[0])->payload().empty());
  EXPECT_EQ(dynamic_cast<BoxFREE*>(root.children()[1])->payload().size(), 3u);
  std::ostringstream written;
  root.write(written);
  EXPECT_EQ(written.str(), bytes);
}

TEST(IsobmffBoxes, TrackRunKeepsThePerSampleWordsOfItsFlags)
{
  const std::string bytes = trun305({{1024, 10}, {1024, 20}, {1000, 30}});
  Mp4Root root;
  ASSERT_TRUE(parseAll(root, bytes));
  auto* run = findFirstOf<BoxTRUN>(&root, "trun");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->flags(), 0x305u);
  // Flags 0x100 and 0x200 each add a word per sample; the data offset and the first-sample flags
  // occur once per run. Six words then make three samples.
  EXPECT_EQ(run->fieldsPerSample(), 2u);
  EXPECT_EQ(run->sampleWords, (std::vector<uint32_t>{1024, 10, 1024, 20, 1000, 30}));
  EXPECT_EQ(run->sampleCount(), 3u);
  EXPECT_EQ(run->dataOffset, 100u);

  std::ostringstream dump;
  run->dump(dump, "#");
  EXPECT_EQ(dump.str(), "# v0 flags:773\n# count: 3\n# data_offset: 100\n# mdat_size: 3108\n");

  // First-sample flags are not kept: they come back as zeros, the rest as read.
  std::ostringstream written;
  EXPECT_EQ(run->computeSize(), bytes.size());
  run->write(written);
  std::string expected = bytes;
  // Position 20 follows size, type, version and flags, count and data offset, 4 bytes each. The
  // field keeps its place in the box because the flags word still announces it.
  expected.replace(20, 4, zeros(4));
  EXPECT_EQ(written.str(), expected);
}

TEST(IsobmffBoxes, TrackRunWithoutPerSampleFieldsCountsNoSamples)
{
  // Five samples of the fragment's default size: nothing per sample to count.
  const std::string bytes = fullBox("trun", 0, 0x001, u32(5) + u32(64));
  Mp4Root root;
  ASSERT_TRUE(parseAll(root, bytes));
  auto* run = findFirstOf<BoxTRUN>(&root, "trun");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->fieldsPerSample(), 0u);
  // The count comes from the stored words and not from the file's count field, which says five.
  EXPECT_EQ(run->sampleCount(), 0u);
  EXPECT_TRUE(run->sampleWords.empty());
}

TEST(IsobmffBoxes, SegmentIndexVersionsHoldTheSameFieldsAndWriteTheirOwnWidths)
{
  const std::vector<uint32_t> words = {0x00001000, 44100, 0x90000000u, 0x00002000, 44032, 0x90000000u};
  const std::string v0 = sidxV0(1024, 64, words);
  const std::string v1 = sidxV1(1024, 64, words);
  ASSERT_EQ(v0.size(), 32u + 4 * words.size());
  ASSERT_EQ(v1.size(), 40u + 4 * words.size());

  Mp4Root root0;
  Mp4Root root1;
  ASSERT_TRUE(parseAll(root0, v0));
  ASSERT_TRUE(parseAll(root1, v1));
  auto* a = findFirstOf<BoxSIDX>(&root0, "sidx");
  auto* b = findFirstOf<BoxSIDX>(&root1, "sidx");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->version(), 0);
  EXPECT_EQ(b->version(), 1);
  for (const BoxSIDX* index : {a, b}) {
    EXPECT_EQ(index->referenceId, 1u);
    EXPECT_EQ(index->timescale, 44100u);
    EXPECT_EQ(index->earliestPresentationTime, 1024u);
    EXPECT_EQ(index->firstOffset, 64u);
    EXPECT_EQ(index->referenceWords, words);
    EXPECT_EQ(index->referenceCount(), 2u);
  }
  // The version decides the widths, not the values: 1024 and 64 would fit 32 bits, yet version 1
  // must write them as 64.
  for (auto [index, bytes] : {std::pair{a, v0}, std::pair{b, v1}}) {
    std::ostringstream written;
    EXPECT_EQ(index->computeSize(), bytes.size());
    index->write(written);
    EXPECT_EQ(written.str(), bytes);
  }

  std::ostringstream dump;
  a->dump(dump, "");
  EXPECT_EQ(dump.str(), " v0 flags:0\n track_id: 1\n time_scale: 44100\n pts: 1024\n first_offset: 64\n count: 2\n"
                        "  ref: 4096 duration:44100 sap:true\n  ref: 8192 duration:44032 sap:true\n");
}

TEST(IsobmffBoxes, MediaHeaderKeepsTheLanguageBytes)
{
  // 0x55C4 packs the language "und", three letters of 5 bits each: 21, 14 and 4.
  const std::string v0 = fullBox("mdhd", 0, 0, u32(1) + u32(2) + u32(48000) + u32(96000) + "\x55\xC4" + zeros(2));
  const std::string v1 =
      fullBox("mdhd", 1, 0, u64(1) + u64(2) + u32(48000) + u64(0x100000000ull) + "\x55\xC4" + zeros(2));
  for (const std::string& bytes : {v0, v1}) {
    Mp4Root root;
    ASSERT_TRUE(parseAll(root, bytes));
    auto* mdhd = findFirstOf<BoxMDHD>(&root, "mdhd");
    ASSERT_NE(mdhd, nullptr);
    EXPECT_EQ(mdhd->language, 0x55C4);
    EXPECT_EQ(mdhd->timescale, 48000u);
    std::ostringstream written;
    EXPECT_EQ(mdhd->computeSize(), bytes.size());
    mdhd->write(written);
    EXPECT_EQ(written.str(), bytes);
  }
  Mp4Root root;
  ASSERT_TRUE(parseAll(root, v1));
  // This duration needs 33 bits; cut to 32 it would come out as 0.
  EXPECT_EQ(findFirstOf<BoxMDHD>(&root, "mdhd")->duration, 0x100000000ull);
}

TEST(IsobmffBoxes, TrackHeaderOfBothVersions)
{
  // The tail is 60 bytes and the same in both versions. Before it come 12 bytes of header and 20
  // or 32 of times, track id and duration, which makes 92 and 104.
  const std::string tail = zeros(8) + u16(0xFFFF) + u16(1) + u16(0x0100) + zeros(2) + matrix() + u32(640) + u32(360);
  const std::string v0 = fullBox("tkhd", 0, 3, u32(1) + u32(2) + u32(7) + zeros(4) + u32(441000) + tail);
  const std::string v1 = fullBox("tkhd", 1, 3, u64(1) + u64(2) + u32(7) + zeros(4) + u64(441000) + tail);
  ASSERT_EQ(v0.size(), 92u);
  ASSERT_EQ(v1.size(), 104u);
  for (const std::string& bytes : {v0, v1}) {
    Mp4Root root;
    ASSERT_TRUE(parseAll(root, bytes));
    auto* tkhd = findFirstOf<BoxTKHD>(&root, "tkhd");
    ASSERT_NE(tkhd, nullptr);
    EXPECT_EQ(tkhd->trackId, 7u);
    EXPECT_EQ(tkhd->duration, 441000u);
    EXPECT_EQ(tkhd->layer, -1);
    EXPECT_EQ(tkhd->volume, 0x0100);
    EXPECT_EQ(tkhd->width, 640u);
    EXPECT_EQ(tkhd->height, 360u);
    // The alternate group is dropped and written back as zeros.
    std::string expected = bytes;
    // The alternate group comes after 8 reserved bytes and the 2 of the layer, so it starts 60 -
    // 10 = 50 bytes from the end. Counting from the end suits both versions.
    expected.replace(bytes.size() - 50, 2, zeros(2));
    std::ostringstream written;
    EXPECT_EQ(tkhd->computeSize(), bytes.size());
    tkhd->write(written);
    EXPECT_EQ(written.str(), expected);
  }
}

TEST(IsobmffSearch, FindsDepthFirstInFileOrder)
{
  const sSmallFile file = smallFile();
  Mp4Root root;
  ASSERT_TRUE(parseAll(root, file.bytes));
  std::vector<Box*> runs;
  findAll(&root, runs, "trun");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_LT(runs[0]->offset(), runs[1]->offset());
  EXPECT_EQ(findFirst(&root, "trun"), runs[0]);
  EXPECT_EQ(dynamic_cast<BoxTRUN*>(runs[0])->sampleCount(), 2u);
  EXPECT_EQ(dynamic_cast<BoxTRUN*>(runs[1])->sampleCount(), 1u);
  // The box itself comes before its children.
  EXPECT_EQ(findFirst(root.children()[1], "moov"), root.children()[1]);
  EXPECT_EQ(findFirst(&root, "ROOT"), &root);
  EXPECT_EQ(findFirst(&root, "nope"), nullptr);
  // The type exists but belongs to another class, so the typed search gives null rather than a
  // wrongly cast box.
  EXPECT_EQ(findFirstOf<BoxSIDX>(&root, "trun"), nullptr);
}

TEST(IsobmffDump, UnknownBoxListsItsFirstTenBytesAndItsLength)
{
  std::string payload;
  for (int i = 0; i < 100; ++i) payload += char(i);
  Mp4Root root;
  ASSERT_TRUE(parseAll(root, box("abcd", payload)));
  std::ostringstream dump;
  root.children()[0]->dump(dump, ">>");
  EXPECT_EQ(dump.str(), ">> unknown_body: [0,1,2,3,4,5,6,7,8,9,...] 100\n");
}

TEST(IsobmffDump, SampleTablesListTheirEntries)
{
  const std::string stsz = fullBox("stsz", 0, 0, u32(0) + u32(3) + u32(371) + u32(372) + u32(373));
  const std::string stts = fullBox("stts", 0, 0, u32(1) + u32(862) + u32(1024));
  // The sample entry is a box of 8 + 28 = 36 bytes, the length that the dump shows for it.
  const std::string stsd = fullBox("stsd", 0, 0, u32(1) + box("mp4a", zeros(28)));
  Mp4Root root;
  ASSERT_TRUE(parseAll(root, box("stbl", stsd + stts + stsz)));
  std::ostringstream dump;
  for (const Box* table : root.children()[0]->children()) table->dump(dump, "");
  EXPECT_EQ(dump.str(), " count: 1\n desc len:36\n  type: mp4a(mp4a\n"
                        " count: 1\n stts count:862\n      delta:1024\n"
                        " count: 3\n constant: 0\n  size:371\n  size:372\n  size:373\n");
  EXPECT_EQ(findFirstOf<BoxSTSD>(&root, "stsd")->format(), "mp4a");
}

TEST(IsobmffTree, ParseStreamGivesTheSameTreeAsTheByteSource)
{
  const sSmallFile file = smallFile();
  Mp4Root fromMemory;
  ASSERT_TRUE(parseAll(fromMemory, file.bytes));
  std::istringstream in(file.bytes);
  Mp4Root fromStream;
  ASSERT_TRUE(fromStream.parseStream(in));
  EXPECT_EQ(treeText(fromStream), treeText(fromMemory));
  // Two trees that both stopped early would also be equal; finding mdat shows that the parse went
  // past the index.
  EXPECT_NE(treeText(fromMemory).find("mdat"), std::string::npos);
}

TEST(IsobmffTree, WriteGivesTheParsedBytesBack)
{
  const sSmallFile file = smallFile();
  Mp4Root root;
  ASSERT_TRUE(parseAll(root, file.bytes));
  std::ostringstream written;
  root.write(written);
  // Only the runs' first-sample flags are dropped (written as zeros).
  std::string expected = file.bytes;
  // From the type field it is 16 bytes to the first-sample flags: type, version and flags, count
  // and data offset. Searching on from at + 1 reaches the second run.
  for (size_t at = expected.find("trun"); at != std::string::npos; at = expected.find("trun", at + 1))
    expected.replace(at + 4 + 4 + 4 + 4, 4, zeros(4));
  EXPECT_EQ(written.str(), expected);
}

TEST(IsobmffTree, FailedParseKeepsWhatWasBuiltAndClearChildrenEmptiesIt)
{
  const sSmallFile file = smallFile();
  // Size 0 is rejected, so the broken moof is not added while the three boxes before it stay in
  // the root.
  const std::string broken = file.head + boxSized(0, "moof", zeros(16));
  Mp4Root root;
  EXPECT_FALSE(parseAll(root, broken));
  EXPECT_EQ(boxChildTypes(root), (std::vector<std::string>{"ftyp", "moov", "sidx"}));

  root.clearChildren();
  EXPECT_TRUE(root.children().empty());
  MemorySource source(file.bytes.data(), file.bytes.size());
  ASSERT_TRUE(root.parseUntilSidx(source));
  EXPECT_EQ(root.children().size(), 3u);
  EXPECT_EQ(root.children()[0]->referenceCount(), 1);
}

TEST(IsobmffMalformed, SizesThatCannotBeHeldFailTheParse)
{
  // These are 96 bytes, which with the 12-byte header make exactly 108. The 107-byte case leaves
  // out the last one.
  const std::string mvhdBody = u32(1) + u32(2) + u32(44100) + u32(10) + u32(0x10000) + u32(0) + zeros(8) + matrix() +
                               zeros(24) + u32(2);
  // These are 20 bytes, so with its header the box has 32 and still lacks the name's terminator;
  // one zero more makes an empty name.
  const std::string hdlrBody = zeros(4) + "soun" + zeros(12);
  // Bytes behind a box, so that only its own size can tell what it may hold.
  const std::string padding = box("free", zeros(16000));
  struct sCase {
    const char* what;
    std::string bytes;
    bool parses;
  };
  // Many rows sit just below or exactly at a type's smallest size. Counts must be checked against
  // the box without overflow: 2^32-1 samples of four words need nearly 64 GiB, and 1000 samples of
  // one word need 4000 bytes where the box holds 8, though the padding behind would supply them. A
  // container with fewer than 8 bytes left simply ends, which is why a trailing zero word passes.
  const sCase cases[] = {
      {"size 0 (to the end of the file)", boxSized(0, "free", zeros(16)), false},
      {"size 1 (a 64-bit size follows)", boxSized(1, "mdat", u64(24) + zeros(8)), false},
      {"size 4", boxSized(4, "free", zeros(8)), false},
      {"size 7", boxSized(7, "free", zeros(8)), false},
      {"box beyond the end of the file", boxSized(1000, "junk", zeros(10)), false},
      {"box beyond the end of a big file", boxSized(0xFFFFFFF0u, "mdat", zeros(10)), false},
      {"child beyond its parent", box("moov", boxSized(100, "free", zeros(20))), false},
      {"less than a header left in a container", boxSized(12, "moov", u32(8)), true},
      {"header cut by the end of the file", u32(16) + "fr", false},
      {"container of size 0 inside a container", box("moov", boxSized(0, "trak", zeros(8))), false},
      {"stsd below version and flags", boxSized(11, "stsd", zeros(3)), false},
      {"stsd of version and flags only", boxSized(12, "stsd", zeros(4)), true},
      {"mvhd of 107 bytes", boxSized(107, "mvhd", zeros(4) + mvhdBody.substr(0, 95)), false},
      {"mvhd of 108 bytes", fullBox("mvhd", 0, 0, mvhdBody), true},
      {"mvhd of version 1", fullBox("mvhd", 1, 0, mvhdBody + zeros(12)), false},
      {"mdhd of version 1 in 32 bytes", fullBox("mdhd", 1, 0, zeros(20)), false},
      {"mdhd of version 0 in 32 bytes", fullBox("mdhd", 0, 0, zeros(20)), true},
      {"tkhd of version 0 in 91 bytes", fullBox("tkhd", 0, 0, zeros(79)), false},
      {"tkhd of version 1 in 92 bytes", fullBox("tkhd", 1, 0, zeros(80)), false},
      {"hdlr of 32 bytes", fullBox("hdlr", 0, 0, hdlrBody), false},
      {"hdlr of 33 bytes (empty name)", fullBox("hdlr", 0, 0, hdlrBody + zeros(1)), true},
      {"trex of 31 bytes", fullBox("trex", 0, 0, zeros(19)), false},
      {"sidx of version 0 in 31 bytes", fullBox("sidx", 0, 0, zeros(19)), false},
      {"sidx of version 1 in 39 bytes", fullBox("sidx", 1, 0, zeros(27)), false},
      {"sidx counting more references than it holds",
       fullBox("sidx", 0, 0, u32(1) + u32(1000) + u32(0) + u32(0) + u32(2) + u32(1) + u32(2) + u32(3)) + padding,
       false},
      {"sidx counting 65535 references in a small box",
       fullBox("sidx", 0, 0, u32(1) + u32(1000) + u32(0) + u32(0) + u32(0xFFFF) + zeros(12)) + padding, false},
      {"trun of 15 bytes", boxSized(15, "trun", zeros(7)), false},
      {"trun with data offset and first flags in 23 bytes", fullBox("trun", 0, 0x005, u32(0) + zeros(7)), false},
      {"trun counting more samples than it holds",
       fullBox("trun", 0, 0x200, u32(1000) + u32(10) + u32(20)) + padding, false},
      {"trun counting 2^32-1 samples of four fields", fullBox("trun", 0, 0xF00, u32(0xFFFFFFFFu) + zeros(16)), false},
      {"ftyp of 15 bytes", boxSized(15, "ftyp", "M4A " + zeros(3)), false},
      {"ftyp of 18 bytes (a partial brand)", box("ftyp", "M4A " + u32(0) + "is"), true},
      {"udta ending in a zero word", box("udta", box("cprt", "x") + zeros(4)), true},
      {"\"dts\\0\" is a container", box(std::string("dts\0", 4), "not boxes"), false},
      {"\"dts \" is not", box("dts ", "not boxes"), true},
  };
  // Both ways of parsing must give the same verdict, each into a root of its own since a failed
  // parse leaves boxes behind.
  for (const sCase& c : cases) {
    Mp4Root root;
    EXPECT_EQ(parseAll(root, c.bytes), c.parses) << c.what;
    std::istringstream in(c.bytes);
    Mp4Root fromStream;
    EXPECT_EQ(fromStream.parseStream(in), c.parses) << c.what << " (stream)";
  }
}

TEST(IsobmffMalformed, NestingIsBounded)
{
  auto nested = [](int depth) {
    // Every level is well formed and adds 8 bytes, so depth alone can fail the parse. The bound
    // lies somewhere from 10 to 1000; the test does not fix it more closely.
    std::string bytes = box("free", "");
    for (int i = 0; i < depth; ++i) bytes = box(i % 2 ? "moov" : "trak", bytes);
    return bytes;
  };
  Mp4Root shallow;
  EXPECT_TRUE(parseAll(shallow, nested(10)));
  Mp4Root deep;
  EXPECT_FALSE(parseAll(deep, nested(1000)));
}

// The box is made by hand with a size that includes the 8-byte header, while the source starts at
// the payload. So 72 asks for the 64 bytes that are there and 73 for one too many.
TEST(IsobmffMalformed, MediaDataParsedDirectlyIsBoundedBySourceAndLimit)
{
  // The repacking reads a fragment's media data as an unknown box of whatever size it declares.
  const std::string data = zeros(64);
  {
    UnknownBox mdat("mdat", 72);
    MemorySource source(data.data(), data.size());
    EXPECT_TRUE(mdat.parse(source));
    EXPECT_EQ(mdat.payload().size(), 64u);
  }
  {
    UnknownBox mdat("mdat", 73);
    MemorySource source(data.data(), data.size());
    EXPECT_FALSE(mdat.parse(source));
  }
  {
    // An unknown length does not lift the limit of one segment's media data.
    std::istringstream in(std::string(16, 'x'));
    // Less the 8-byte header this asks for kPayloadLimit + 1 bytes, the first size above the
    // limit.
    UnknownBox mdat("mdat", kPayloadLimit + 9);
    EXPECT_FALSE(mdat.parseStream(in));
  }
}
