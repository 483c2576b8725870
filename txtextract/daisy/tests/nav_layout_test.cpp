/*
 * Encodes headers and records with the layout functions and reads the bytes back through cNavFile,
 * whose offsets are plain numbers of its own, so a field that moves in the encoder is noticed
 * here. Both helpers fill their buffer with a non-zero pattern first, which exposes bytes that the
 * encoder leaves unwritten. A record is also decoded and encoded again, to hold the two directions
 * to the same layout. The last tests probe the limits: texts too long for their field, and the
 * record count at which the file size would pass 32 bits.
 */
#include "txtextract/daisy/daisy_nav_layout.h"

#include "txtextract/daisy/tests/daisy_books.h"

#include <gtest/gtest.h>

#include <string>

using daisy_books::cNavFile;

namespace {

std::string encodeHeader(const DaisyNavHeader& header)
{
  // The reserved tail must come out as zeros, so any 0x55 left there fails expectReservedBytes().
  std::string bytes(DAISY_NAV_HEADER_BYTES, '\x55');
  daisy_nav_encode_header(header, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

std::string encodeRecord(const DaisyNavRecord& record)
{
  // Placed after a header of zeros so that cNavFile's record offsets apply.
  std::string bytes(DAISY_NAV_HEADER_BYTES + DAISY_NAV_RECORD_BYTES, '\x55');
  std::fill(bytes.begin(), bytes.begin() + DAISY_NAV_HEADER_BYTES, '\0');
  // Sets the low byte of the record count to 1. With a count of 0, expectReservedBytes() would
  // skip the record.
  bytes[4] = 1;
  daisy_nav_encode_record(record, reinterpret_cast<uint8_t*>(bytes.data()) + DAISY_NAV_HEADER_BYTES);
  return bytes;
}

}  // namespace

TEST(DaisyNavLayout, HeaderFieldsSitAtTheirOffsets)
{
  DaisyNavHeader header;
  // The buffer holds a header alone, so the count has to be 0 to keep expectReservedBytes() from
  // reading records past its end.
  header.audio_fragment_count = 0;
  header.max_depth = 3;
  header.has_pages = 1;
  header.has_groups = 1;
  // A negative value shows that the word keeps its sign on the way through the bytes.
  header.total_ms = -2;
  daisy_nav_set_text(header.title, "Title");
  daisy_nav_set_text(header.author, "Author");
  daisy_nav_set_text(header.charset, "utf-8");
  const cNavFile file(encodeHeader(header));
  // The test sets no version, so the 5 has to come from the layout code itself.
  EXPECT_EQ(file.version(), 5);
  EXPECT_EQ(file.count(), 0);
  EXPECT_EQ(file.maxDepth(), 3);
  EXPECT_EQ(file.hasPages(), 1);
  EXPECT_EQ(file.hasGroups(), 1);
  EXPECT_EQ(file.totalMs(), -2);
  EXPECT_EQ(file.title(), "Title");
  EXPECT_EQ(file.author(), "Author");
  EXPECT_EQ(file.charset(), "utf-8");
  file.expectReservedBytes();
}

TEST(DaisyNavLayout, ANewRecordHoldsTheInitialValues)
{
  // -1 marks clip times and links as not set, while the offset, mask, class index and page start
  // at 0.
  const cNavFile file(encodeRecord(DaisyNavRecord{}));
  EXPECT_EQ(file.file(0), "");
  EXPECT_EQ(file.begin(0), -1);
  EXPECT_EQ(file.end(0), -1);
  for (int level = 0; level < 8; ++level) {
    EXPECT_EQ(file.prev(0, level), -1);
    EXPECT_EQ(file.next(0, level), -1);
  }
  EXPECT_EQ(file.offset(0), 0);
  EXPECT_EQ(file.levelMask(0), 0u);
  EXPECT_EQ(file.classIndex(0), 0);
  EXPECT_EQ(file.page(0), 0);
  EXPECT_EQ(file.label(0), "");
  file.expectReservedBytes();
}

TEST(DaisyNavLayout, RecordFieldsSitAtTheirOffsetsAndRoundTrip)
{
  DaisyNavRecord record;
  daisy_nav_set_text(record.file, "/External Card/book/a.mp3");
  record.clip_begin_ms = 1500;
  record.clip_end_ms = 0x7fffffff;
  // Every link gets a value of its own, level 3 for instance 31 and 32, so a swapped pair or a
  // shifted level cannot pass.
  for (int k = 0; k < DAISY_NAV_LEVELS; ++k) record.links[k] = {k * 10 + 1, k * 10 + 2};
  record.offset_ms = 123456;
  // Bits 0 and 7, the lowest and the highest of the eight levels.
  record.level_mask = 0x81;
  record.class_index = 22;
  record.page = 417;
  daisy_nav_set_text(record.label, "Глава");
  const std::string bytes = encodeRecord(record);
  const cNavFile file(bytes);
  EXPECT_EQ(file.file(0), "/External Card/book/a.mp3");
  EXPECT_EQ(file.begin(0), 1500);
  EXPECT_EQ(file.end(0), 0x7fffffff);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(file.prev(0, k), k * 10 + 1);
    EXPECT_EQ(file.next(0, k), k * 10 + 2);
  }
  EXPECT_EQ(file.offset(0), 123456);
  EXPECT_EQ(file.levelMask(0), 0x81u);
  EXPECT_EQ(file.classIndex(0), 22);
  EXPECT_EQ(file.page(0), 417);
  EXPECT_EQ(file.label(0), "Глава");
  file.expectReservedBytes();

  DaisyNavRecord back;
  daisy_nav_decode_record(reinterpret_cast<const uint8_t*>(bytes.data()) + DAISY_NAV_HEADER_BYTES, back);
  // Comparing the encoded bytes covers all fields without an equality operator. A field that the
  // decoder skipped would keep its initial value and change the bytes.
  EXPECT_EQ(encodeRecord(back), bytes);
}

TEST(DaisyNavLayout, LongTextsAreCutWithTheirTerminator)
{
  DaisyNavHeader header;
  daisy_nav_set_text(header.title, std::string(300, 't'));
  // 128 characters is the shortest text that no longer fits a 128-byte field with its terminator,
  // while 31 is the longest that fits the 32-byte charset whole.
  daisy_nav_set_text(header.author, std::string(128, 'a'));
  daisy_nav_set_text(header.charset, std::string(31, 'c'));
  const cNavFile headerFile(encodeHeader(header));
  EXPECT_EQ(headerFile.title(), std::string(127, 't'));
  EXPECT_EQ(headerFile.author(), std::string(127, 'a'));
  EXPECT_EQ(headerFile.charset(), std::string(31, 'c'));

  DaisyNavRecord record;
  daisy_nav_set_text(record.file, std::string(256, 'f'));
  daisy_nav_set_text(record.label, std::string(600, 'l'));
  const cNavFile recordFile(encodeRecord(record));
  EXPECT_EQ(recordFile.file(0), std::string(255, 'f'));
  EXPECT_EQ(recordFile.label(0), std::string(499, 'l'));

  // A shorter text written over a longer one leaves no trace of it.
  daisy_nav_set_text(record.label, "short");
  // text() does the actual check, since it requires zeros from the terminator to the end of the
  // field.
  EXPECT_EQ(cNavFile(encodeRecord(record)).label(0), "short");
}

TEST(DaisyNavLayout, TheRecordCountKeepsTheFileSizeWithin32Bits)
{
  // The 64-bit count keeps the product from wrapping at the very limit being tested. With the 512
  // and 1020 bytes that cNavFile uses, 4210751 records give 4294966532 bytes, which still fits;
  // one more gives 4294967552, which does not.
  const auto sizeOf = [](uint64_t count) { return DAISY_NAV_HEADER_BYTES + DAISY_NAV_RECORD_BYTES * count; };
  EXPECT_TRUE(daisy_nav_count_fits(0));
  EXPECT_TRUE(daisy_nav_count_fits(DAISY_NAV_MAX_RECORDS));
  EXPECT_LE(sizeOf(DAISY_NAV_MAX_RECORDS), 0xffffffffull);
  EXPECT_FALSE(daisy_nav_count_fits(DAISY_NAV_MAX_RECORDS + 1ull));
  EXPECT_GT(sizeOf(DAISY_NAV_MAX_RECORDS + 1ull), 0xffffffffull);
}
