// The navigation and parameter files as the reader takes them from a medium: a sound file is
// accepted whole, and every kind of damage is refused before any field is used.
#include "books/daisy/daisy_navfile.h"
#include "books/daisy/tests/daisy_records.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace daisy_test;

// Four clips of 1000 ms, with a level 1 heading on record 1 and page 7 on record 2. The damage
// rows rely on there being four records: 4 is then the first link out of range, and a count of 5
// is one more than the bytes hold.
sBook sampleBook()
{
  std::vector<sClipLayout> clips(4);
  clips[1].levelMask = kH1;
  clips[2].levelMask = kPage;
  clips[2].page = 7;
  return makeBook(clips, 1);
}

int parse(const std::string& bytes, DaisyNavHeader& header, std::vector<DaisyNavRecord>& records)
{
  return daisy_nav_parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), header, records);
}

// Overwrites four bytes in place, low byte first, so offset + 3 must lie inside the string. A
// value of 4 becomes 04 00 00 00, and -1 becomes four bytes of 0xFF.
void putWord(std::string& bytes, size_t offset, int32_t value)
{
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

TEST(DaisyNavFile, ASoundFileIsTakenWhole)
{
  const sBook book = sampleBook();
  DaisyNavHeader header;
  std::vector<DaisyNavRecord> records;
  ASSERT_EQ(parse(navBytes(book), header, records), eDaisyNavOk);
  EXPECT_EQ(header.audio_fragment_count, 4);
  EXPECT_EQ(header.total_ms, 4000);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2].page, 7);
  // Pair 0 belongs to heading level 1, and the first such heading is on record 1.
  EXPECT_EQ(records[0].links[0].next, 1);
  EXPECT_STREQ(records[3].file, "/USB Disk/book/a.mp3");

  // header and records still hold the first book here, so the empty result also shows that a parse
  // replaces earlier records.
  const sBook empty = makeBook({});
  EXPECT_EQ(parse(navBytes(empty), header, records), eDaisyNavOk) << "a book without clips";
  EXPECT_TRUE(records.empty());
}

TEST(DaisyNavFile, DamageIsRefusedBeforeUse)
{
  // Records begin at byte 512 and take 1020 bytes each. Inside a record the file text starts at 0,
  // the links at 264 with 8 bytes a pair, and the label at 520, from where 500 bytes reach the
  // record's end. Filling a text field completely removes its terminator. The two link rows hit
  // pair 0 of the first record and pair 7 of the last, so a check that stops early fails one of
  // them.
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    int check;
  } rows[] = {
      {"short header", [](std::string& b) { b.resize(100); }, eDaisyNavShort},
      {"version", [](std::string& b) { putWord(b, 0, 4); }, eDaisyNavVersion},
      {"negative count", [](std::string& b) { putWord(b, 4, -1); }, eDaisyNavCount},
      {"count too large", [](std::string& b) { putWord(b, 4, 0x7FFFFFFF); }, eDaisyNavCount},
      {"count above the records", [](std::string& b) { putWord(b, 4, 5); }, eDaisyNavSize},
      {"cut record", [](std::string& b) { b.resize(b.size() - 1); }, eDaisyNavSize},
      {"trailing bytes", [](std::string& b) { b.push_back('\0'); }, eDaisyNavSize},
      {"depth", [](std::string& b) { putWord(b, 8, 7); }, eDaisyNavHeaderField},
      {"negative total", [](std::string& b) { putWord(b, 20, -5); }, eDaisyNavHeaderField},
      {"title unterminated", [](std::string& b) { std::memset(&b[24], 'T', 128); }, eDaisyNavText},
      {"file unterminated", [](std::string& b) { std::memset(&b[512 + 1020], 'F', 256); }, eDaisyNavText},
      {"label unterminated", [](std::string& b) { std::memset(&b[512 + 520], 'L', 500); }, eDaisyNavText},
      {"link past the end", [](std::string& b) { putWord(b, 512 + 268, 4); }, eDaisyNavLink},
      {"link below -1", [](std::string& b) { putWord(b, 512 + 1020 * 3 + 264 + 8 * 7, -2); }, eDaisyNavLink},
  };
  for (const auto& row : rows) {
    // Each row damages a fresh copy, so the faults do not add up and the expected code belongs to
    // one fault alone.
    std::string bytes = navBytes(sampleBook());
    row.damage(bytes);
    DaisyNavHeader header;
    // Starts with one record, so that an empty vector afterwards proves the refusal cleared it.
    std::vector<DaisyNavRecord> records(1);
    EXPECT_EQ(parse(bytes, header, records), row.check) << row.what;
    EXPECT_TRUE(records.empty()) << row.what;
    // Holds even for rows whose header is sound and whose fault lies in a record: no count may
    // remain without records behind it.
    EXPECT_EQ(header.audio_fragment_count, 0) << row.what;
  }
}

TEST(DaisyNavFile, AudioFilesMustLieInsideTheBooksFolder)
{
  // The book2 row shares its first characters with the folder, so a bare prefix comparison would
  // accept it. A "." step is allowed, while ".." is refused with either kind of slash, as are the
  // bare folder and a name with a colon.
  const struct {
    const char* file;
    bool inside;
  } rows[] = {
      {"/USB Disk/book/a.mp3", true},          {"/USB Disk/book/audio/./a.mp3", true},
      {"/USB Disk/book2/a.mp3", false},        {"/USB Disk/book/../other/a.mp3", false},
      {"/USB Disk/book/audio\\..\\a.mp3", false}, {"/USB Disk/book/", false},
      {"/Internal Card/RUNTIME/books2.db", false}, {"/USB Disk/book/C:a.mp3", false},
  };
  for (const auto& row : rows) {
    sBook book = makeBook({{1000}, {1000}});
    // Only the second record changes, so a check that looked at the first alone would miss it.
    daisy_nav_set_text(book.records[1].file, row.file);
    EXPECT_EQ(daisy_nav_audio_within(book.records, "/USB Disk/book"), row.inside) << row.file;
  }
}

TEST(DaisyNavParams, RoundTripAndAShortFileReadsAsZero)
{
  sDaisyNavParams params;
  // The eight bytes all differ, so any swap in the encoding shows up below.
  params.sourceWriteTime = 0x0123456789ABCDEFull;
  params.sourceSize = 0xFEDCBA98u;
  params.navSize = 4592;
  uint8_t bytes[DAISY_PARAMS_BYTES];
  daisy_params_encode(params, bytes);
  EXPECT_EQ(bytes[0], 0xEF) << "low word first, little-endian";
  EXPECT_EQ(bytes[7], 0x01);
  // The array was not initialised, so zeros here show that the encoder also writes the part after
  // the three values.
  for (size_t i = 16; i < DAISY_PARAMS_BYTES; ++i) ASSERT_EQ(bytes[i], 0) << i;
  const sDaisyNavParams back = daisy_params_decode(bytes, sizeof bytes);
  EXPECT_EQ(back.sourceWriteTime, params.sourceWriteTime);
  EXPECT_EQ(back.sourceSize, params.sourceSize);
  EXPECT_EQ(back.navSize, params.navSize);

  // Eight bytes hold just the write time. The size lies beyond the cut and must read as 0,
  // although the array still has its bytes there.
  const sDaisyNavParams cut = daisy_params_decode(bytes, 8);
  EXPECT_EQ(cut.sourceWriteTime, params.sourceWriteTime);
  EXPECT_EQ(cut.sourceSize, 0u);
  EXPECT_EQ(daisy_params_decode(bytes, 0).sourceWriteTime, 0u);
}

}  // namespace

namespace {

// The reader's records of a navigation file on a device root.
class DaisyNavRead : public ::testing::Test {
protected:
  // Files are written under the same device paths that daisy_nav_read is given, and each test gets
  // its own root.
  cTempDeviceRoot m_root;
};

TEST_F(DaisyNavRead, RecordsKeepEachPathOnceForItsRunAndNoRoomForAnEmptyLabel)
{
  // Two runs of three records, a.mp3 then b.mp3, with one heading in each run to give records 1
  // and 4 a label.
  std::vector<sClipLayout> clips(6);
  for (int i = 3; i < 6; ++i) clips[i].file = "/USB Disk/book/b.mp3";
  clips[1].levelMask = kH1;
  clips[4].levelMask = kH1;
  const sBook book = makeBook(clips, 1);
  m_root.writeFile("/USB Disk/book.b2", navBytes(book));

  DaisyNavHeader header;
  std::vector<sDaisyClipRecord> records;
  cDaisyNavTexts texts;
  ASSERT_EQ(daisy_nav_read("/USB Disk/book.b2", header, records, texts), eDaisyNavOk);
  ASSERT_EQ(records.size(), 6u);
  for (size_t i = 0; i < records.size(); ++i) {
    const DaisyNavRecord& expected = book.records[i];
    EXPECT_STREQ(records[i].file, expected.file) << i;
    EXPECT_STREQ(records[i].label, expected.label) << i;
    EXPECT_EQ(records[i].clip_begin_ms, expected.clip_begin_ms) << i;
    EXPECT_EQ(records[i].clip_end_ms, expected.clip_end_ms) << i;
    EXPECT_EQ(records[i].offset_ms, expected.offset_ms) << i;
    EXPECT_EQ(records[i].level_mask, expected.level_mask) << i;
    for (int k = 0; k < DAISY_NAV_LEVELS; ++k) {
      EXPECT_EQ(records[i].links[k].prev, expected.links[k].prev) << i << " " << k;
      EXPECT_EQ(records[i].links[k].next, expected.links[k].next) << i << " " << k;
    }
  }
  // One kept path per run of records of one file, one shared empty label.
  EXPECT_EQ(records[0].file, records[2].file);
  // On const char* EXPECT_EQ compares addresses, while EXPECT_STREQ in the loop above compares the
  // text.
  EXPECT_EQ(records[3].file, records[5].file);
  EXPECT_NE(records[2].file, records[3].file);
  EXPECT_EQ(records[0].label, records[5].label);
  EXPECT_NE(records[1].label, records[4].label);

  // A refused file leaves nothing behind.
  std::string damaged = navBytes(book);
  // Only the version word changes. The path and the filled records and texts are used again, so
  // the checks below show that the refusal clears them.
  putWord(damaged, 0, 4);
  m_root.writeFile("/USB Disk/book.b2", damaged);
  EXPECT_EQ(daisy_nav_read("/USB Disk/book.b2", header, records, texts), eDaisyNavVersion);
  EXPECT_TRUE(records.empty());
  // The records point into this store, so the two have to be emptied together.
  EXPECT_EQ(texts.bytes(), 0u);
}

}  // namespace
