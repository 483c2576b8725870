// The compound-file reader on its own: where streams live, reading and seeking them, and large
// files whose allocation table is found through the double-indirect sectors.
#include "txtextract/doc/cfb.h"
#include "txtextract/doc/tests/doc_fixture.h"

namespace cfb_reader_test {

using namespace doc_fixture;

namespace {

std::string pattern(size_t size, unsigned seed)
{
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
  return bytes;
}

std::string readAll(cfb_stream& stream, size_t chunk)
{
  std::string bytes;
  std::string buffer(chunk, '\0');
  for (size_t got; (got = cfb_read(stream, buffer.data(), chunk)) > 0;) bytes.append(buffer, 0, got);
  return bytes;
}

uint32_t headerWord(const std::string& file, size_t offset)
{
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(file[offset + i])) << (8 * i);
  return value;
}

}  // namespace

TEST(CfbReader, SmallStreamsLiveInTheMiniStreamAndReadByteExactly)
{
  struct Case {
    size_t size;
    bool mini;
  };
  const Case cases[] = {{1, true}, {64, true}, {65, true}, {4095, true}, {4096, false}, {4097, false}, {70000, false}};
  for (const int version : {3, 4}) {
    cCompoundFileMaker maker(version);
    for (size_t i = 0; i < std::size(cases); ++i)
      maker.addStream("s" + std::to_string(cases[i].size), pattern(cases[i].size, static_cast<unsigned>(i)));
    maker.addStream("empty", "");
    const cDocRoot root;
    root.put(maker.build());

    cfb_file file;
    ASSERT_TRUE(cfb_open(file, kDoc));
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE("version " + std::to_string(version) + ", size " + std::to_string(cases[i].size));
      cfb_stream stream;
      ASSERT_TRUE(cfb_find_stream(file, stream, "s" + std::to_string(cases[i].size)));
      EXPECT_EQ(stream.inMiniStream, cases[i].mini);
      EXPECT_EQ(stream.size, cases[i].size);
      const std::string expected = pattern(cases[i].size, static_cast<unsigned>(i));
      for (const size_t chunk : {size_t(1), size_t(13), size_t(512), size_t(5000)}) {
        cfb_seek(stream, 0, 0);
        EXPECT_EQ(readAll(stream, chunk), expected) << "chunk " << chunk;
      }
      // From the end, from the middle, and relative to the position.
      cfb_seek(stream, 1, 2);
      EXPECT_EQ(cfb_tell(stream), cases[i].size - 1);
      EXPECT_EQ(readAll(stream, 7), expected.substr(cases[i].size - 1));
      cfb_seek(stream, int64_t(cases[i].size / 2), 0);
      cfb_seek(stream, 0, 1);
      EXPECT_EQ(readAll(stream, 100), expected.substr(cases[i].size / 2));
    }
    cfb_stream stream;
    ASSERT_TRUE(cfb_find_stream(file, stream, "empty"));
    EXPECT_EQ(readAll(stream, 10), "");
    EXPECT_FALSE(cfb_find_stream(file, stream, "S1"));  // names are told apart by case
    EXPECT_FALSE(cfb_find_stream(file, stream, "missing"));
    ASSERT_TRUE(cfb_find_stream(file, stream, "Root Entry"));
    EXPECT_EQ(stream.type, 5);
    cfb_close(file);
  }
}

TEST(CfbReader, TheAllocationTableIsFoundThroughTheDoubleIndirectSectors)
{
  // About 16 MB in 512-byte sectors: 250 table sectors, 109 in the header and the rest in two
  // double-indirect sectors, each ending in the link to the next.
  const std::string big = pattern(16u << 20, 3);
  cCompoundFileMaker maker(3);
  maker.addStream("big", big);
  maker.addStream("small", pattern(300, 4));
  const std::string bytes = maker.build();
  ASSERT_GT(headerWord(bytes, 44), 109u + 127u);
  ASSERT_EQ(headerWord(bytes, 72), 2u);
  const cDocRoot root;
  root.put(bytes);

  cfb_file file;
  ASSERT_TRUE(cfb_open(file, kDoc));
  cfb_stream stream;
  ASSERT_TRUE(cfb_find_stream(file, stream, "big"));
  EXPECT_EQ(readAll(stream, 512), big);
  // Back to the middle after the end, through the second double-indirect sector.
  cfb_seek(stream, int64_t(big.size() - 300000), 0);
  EXPECT_EQ(readAll(stream, 4096), big.substr(big.size() - 300000));
  ASSERT_TRUE(cfb_find_stream(file, stream, "small"));
  EXPECT_EQ(readAll(stream, 64), pattern(300, 4));
  cfb_close(file);

  // The first double-indirect sector linked to itself, or to a sector past the end: the large
  // stream's chain can no longer be followed to its end.
  const uint32_t firstDifat = headerWord(bytes, 68);
  const size_t link = (size_t(firstDifat) + 1) * 512 + 508;
  for (const uint32_t next : {firstDifat, 0x00FFFFFFu}) {
    SCOPED_TRACE(next);
    std::string damaged = bytes;
    putWord(damaged, link, next);
    root.put(damaged);
    ASSERT_TRUE(cfb_open(file, kDoc));
    EXPECT_FALSE(cfb_find_stream(file, stream, "big"));
    EXPECT_TRUE(cfb_find_stream(file, stream, "small"));
    cfb_close(file);
  }
}

TEST(CfbReader, ALargeDocumentConvertsThroughTheDoubleIndirectSectors)
{
  // More than 109 table sectors: the text's last pieces lie where only the double-indirect
  // sectors lead.
  std::u16string eightBit(7u << 20, u'x');
  for (size_t i = 0; i < eightBit.size(); i += 97) eightBit[i] = u'\r';
  std::u16string sixteenBit(200000, u'\u0431');
  cCompoundFileMaker maker(3);
  maker.addWordDocument({{eightBit, true}, {sixteenBit, false}, {u"end", true}}, {});
  const std::string bytes = maker.build();
  ASSERT_GT(headerWord(bytes, 44), 109u);
  const cDocRoot root;
  root.put(bytes);
  const Conversion conversion = root.convert(false);
  ASSERT_EQ(conversion.result, 1);
  std::string expected(eightBit.begin(), eightBit.end());
  expected += std::string(sixteenBit.size(), '\xE1') + "end";
  EXPECT_TRUE(conversion.text == expected);
  EXPECT_EQ(conversion.text.size(), expected.size());
}

}  // namespace cfb_reader_test
