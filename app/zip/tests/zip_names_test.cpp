// Stored names, attributes and times as the zip reader reads them: the cleaning of drives,
// leading separators and climbs, the confinement check, the code pages of names, the
// attribute bits of DOS and Unix archivers, DOS times as local time and "UT" extra fields.
#include "app/zip/tests/zip_builder.h"
#include "app/zip/tests/zip_fixture.h"
#include "app/zip/zip_access.h"
#include "app/zip/zip_meta.h"
#include "app/zip/zip_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using ziptest::fileTimeOfUtc;
using ziptest::kEpoch;
using ziptest::kTicks;

// Runs with the process's time zone set to `zone` and puts the old one back.
class cTimeZone {
public:
  explicit cTimeZone(const char* zone)
  {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    if (m_had) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~cTimeZone()
  {
    if (m_had) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

private:
  bool m_had = false;
  std::string m_old;
};

}  // namespace

TEST(ZipNames, CleaningDropsDrivesLeadingSeparatorsAndClimbs)
{
  struct Case {
    const wchar_t* stored;
    const wchar_t* cleaned;
    bool confined;
  };
  const Case cases[] = {
      {L"C:\\temp\\x.txt", L"temp\\x.txt", true},
      {L"/abs/x.txt", L"abs/x.txt", true},
      {L"\\\\server\\share\\f.txt", L"server\\share\\f.txt", true},
      {L"C:/D:/x.txt", L"x.txt", true},
      {L"a/../b.txt", L"b.txt", true},
      {L"a\\..\\b.txt", L"b.txt", true},
      {L"../../y.txt", L"y.txt", true},
      {L"a/..\\b/c.txt", L"b/c.txt", true},
      {L"dir/", L"dir/", true},
      {L"a/..b/...", L"a/..b/...", true},
      // Cleaning leaves these climbing; the reader refuses them when writing.
      {L"a/../../x", L"../x", false},
      {L"x/y/../../z", L"../z", false},
      {L"../x", L"../x", false},
      {L"a/b/..", L"a/b/..", false},
      {L"C:..\\x", L"..\\x", false},
  };
  for (const Case& c : cases) {
    const std::wstring cleaned = zip_clean_name(c.stored);
    EXPECT_EQ(cleaned, c.cleaned) << c.stored;
    EXPECT_EQ(zip_target_confined(cleaned), c.confined) << c.stored;
    EXPECT_FALSE(zip_target_absolute(cleaned)) << c.stored;
  }
}

TEST(ZipNames, AbsoluteTargetsAreThoseWithALeadingSeparatorOrADrive)
{
  EXPECT_TRUE(zip_target_absolute(L"/Internal Card/x"));
  EXPECT_TRUE(zip_target_absolute(L"\\Internal Card\\x"));
  EXPECT_TRUE(zip_target_absolute(L"C:x"));
  EXPECT_FALSE(zip_target_absolute(L"x/C:"));
  EXPECT_FALSE(zip_target_absolute(L""));
}

TEST(ZipNames, NamesDecodeAsUtf8OrAsTheOemCodePageOfRussianArchivers)
{
  struct Case {
    std::string stored;
    bool utf8Flag;
    std::wstring decoded;
  };
  const Case cases[] = {
      {"plain/name.txt", false, L"plain/name.txt"},
      {"\xD0\x93\xD0\xBE\xD0\xBB\xD0\xBE\xD1\x81/a.txt", true, L"Голос/a.txt"},
      // UTF-8 without the flag, as many archivers write it.
      {"\xD0\x93\xD0\xBE\xD0\xBB\xD0\xBE\xD1\x81/a.txt", false, L"Голос/a.txt"},
      // CP866, which does not decode as UTF-8.
      {"\x8F\xE0\xA8\xA2\xA5\xE2/a.txt", false, L"Привет/a.txt"},
      // Flagged but broken: each byte that does not decode stands alone, the separator kept.
      {"a\xC3/b", true, L"a\xFFFD/b"},
      // An overlong dot is no dot.
      {"\xC0\xAE\xC0\xAE/x", true, L"\xFFFD\xFFFD\xFFFD\xFFFD/x"},
      // Beyond the Basic Multilingual Plane.
      {"\xF0\x9F\x98\x80.txt", true, L"\x25A1.txt"},
      {std::string("cut\0here", 8), true, L"cut"},
  };
  for (const Case& c : cases) EXPECT_EQ(zip_decode_name(c.stored, c.utf8Flag, 259), c.decoded) << c.stored;
  EXPECT_EQ(zip_decode_name(std::string(300, 'n'), false, 259).size(), 259u);
}

TEST(ZipNames, FolderEntriesEndInASeparator)
{
  EXPECT_TRUE(zip_name_is_folder(L"dir/"));
  EXPECT_TRUE(zip_name_is_folder(L"dir\\"));
  EXPECT_FALSE(zip_name_is_folder(L"dir"));
  EXPECT_FALSE(zip_name_is_folder(L""));
}

TEST(ZipMeta, AttributesFollowTheHostThatMadeTheEntry)
{
  struct Case {
    uint16_t madeBy;
    uint32_t external;
    bool folderName;
    uint32_t attributes;
  };
  const Case cases[] = {
      {0x0014, 0x20, false, ZIP_ATTR_ARCHIVE},
      {0x0014, 0x27, false, ZIP_ATTR_ARCHIVE | ZIP_ATTR_READONLY | ZIP_ATTR_HIDDEN | ZIP_ATTR_SYSTEM},
      {0x0014, 0x10, false, ZIP_ATTR_FOLDER},
      {0x0B14, 0x21, false, ZIP_ATTR_ARCHIVE | ZIP_ATTR_READONLY},       // NTFS
      {0x0E14, 0x02, false, ZIP_ATTR_HIDDEN},                             // VFAT
      {0x0714, 0x01, false, ZIP_ATTR_READONLY},                           // Macintosh
      {0x0014, 0x81A40000u | 0x20, false, ZIP_ATTR_ARCHIVE},              // Unix mode ignored
      {0x0014, 0x00, true, ZIP_ATTR_FOLDER},                              // a Java-style folder
      {0x0314, 0x81A40000u, false, ZIP_ATTR_ARCHIVE},                     // -rw-r--r--
      {0x0314, 0x81240000u, false, ZIP_ATTR_ARCHIVE | ZIP_ATTR_READONLY}, // -r--r--r--
      {0x0314, 0x41ED0000u, false, ZIP_ATTR_ARCHIVE | ZIP_ATTR_FOLDER},   // drwxr-xr-x
      {0x0314, 0x00000010u, false, ZIP_ATTR_ARCHIVE | ZIP_ATTR_READONLY}, // DOS bits ignored
      {0x1314, 0x81A40000u, true, ZIP_ATTR_ARCHIVE | ZIP_ATTR_FOLDER},    // OS X
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zip_entry_attributes(c.madeBy, c.external, c.folderName), c.attributes)
        << std::hex << c.madeBy << " " << c.external;
  }
}

TEST(ZipMeta, DosTimesAreLocalTime)
{
  const uint32_t dos = ziptest::dosDateTime(2020, 5, 17, 12, 34, 56);
  {
    const cTimeZone utc("UTC0");
    EXPECT_EQ(zip_dos_to_file_time(dos), fileTimeOfUtc(2020, 5, 17, 12, 34, 56));
  }
  {
    const cTimeZone moscow("MSK-3");
    EXPECT_EQ(zip_dos_to_file_time(dos), fileTimeOfUtc(2020, 5, 17, 9, 34, 56));
  }
  const cTimeZone utc("UTC0");
  EXPECT_EQ(zip_dos_to_file_time(ziptest::dosDateTime(1980, 1, 1, 0, 0, 0)), fileTimeOfUtc(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(zip_unix_to_file_time(0), kEpoch);
  EXPECT_EQ(zip_unix_to_file_time(-1), kEpoch - kTicks);
  EXPECT_EQ(zip_unix_to_file_time(1600000000), kEpoch + 1600000000ull * kTicks);
}

TEST(ZipMeta, UtFieldsSetTheTimesTheirFlagsName)
{
  const uint64_t dos = 1;
  const int32_t write = 1600000000;
  const int32_t access = 1600000100;
  const int32_t create = 1500000000;
  struct Case {
    const char* what;
    std::string field;
    uint64_t lastWrite;
    uint64_t lastAccess;
    uint64_t creation;
  };
  // 300 bytes of data; a walk by the length's low byte (44) would land on the fake block.
  std::string paddingData = std::string(44, 'p') + ziptest::utBlock(1, {42});
  paddingData.resize(300, 'p');
  const std::string padding = ziptest::extraBlock("xx", paddingData);
  const Case cases[] = {
      {"write only", ziptest::utBlock(1, {write}), zip_unix_to_file_time(write), dos, dos},
      {"all three", ziptest::utBlock(7, {write, access, create}), zip_unix_to_file_time(write),
       zip_unix_to_file_time(access), zip_unix_to_file_time(create)},
      {"access and creation", ziptest::utBlock(6, {access, create}), dos, zip_unix_to_file_time(access),
       zip_unix_to_file_time(create)},
      // The central directory's form: flags for three times, only the write time present.
      {"announced but absent", ziptest::utBlock(7, {write}), zip_unix_to_file_time(write), dos, dos},
      {"after another block", ziptest::extraBlock("ab", "1234") + ziptest::utBlock(1, {write}),
       zip_unix_to_file_time(write), dos, dos},
      // A block longer than 255 bytes is stepped over whole; a "UT" inside its data is none.
      {"after a long block", padding + ziptest::utBlock(2, {access}), dos, zip_unix_to_file_time(access), dos},
      {"no UT", ziptest::extraBlock("ab", "12345678"), dos, dos, dos},
      {"header only", std::string("UT\x05\x00", 4), dos, dos, dos},
      {"cut short", ziptest::utBlock(7, {write, access, create}).substr(0, 11), zip_unix_to_file_time(write),
       dos, dos},
  };
  for (const Case& c : cases) {
    ZipTimes times{dos, dos, dos};
    zip_apply_ut_field(reinterpret_cast<const uint8_t*>(c.field.data()), c.field.size(), times);
    EXPECT_EQ(times.lastWrite, c.lastWrite) << c.what;
    EXPECT_EQ(times.lastAccess, c.lastAccess) << c.what;
    EXPECT_EQ(times.creation, c.creation) << c.what;
  }
}
