// Extracting a whole archive in the program's calling order: every entry below the base under
// its cleaned name, and the first failure logged with the caller's name and the failing call.
#include "app/text/cu_convert.h"
#include "app/zip/tests/zip_fixture.h"
#include "testsupport/cLogCapture.h"

#include <fstream>

using namespace ziptest;

namespace {

// zip_extract_all sets the base, then lists and extracts entry by entry, stopping at the first
// call that fails. The cases compare what is on disk below the base with the lines caught in
// m_log. The capture is a member, so it exists before the test body makes its first call.
class ZipExtractAllTest : public cZipTest {
protected:
  cLogCapture m_log;
};

}  // namespace

TEST_F(ZipExtractAllTest, EveryEntryIsWrittenBelowTheBase)
{
  Entry folder = item("Sapvox/voices/", "", 0);
  folder.external = 0x10;
  ZipHandle* handle = openArchive({
      item("Sapvox/ver.txt", "babile_ver=2.01", 0),
      folder,
      item("Sapvox/voices/data.bin", std::string(20000, 'v')),
      utf8Item("\xD0\x93\xD0\xBE\xD0\xBB\xD0\xBE\xD1\x81.txt", "utf8"),
  });
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(zip_extract_all(handle, L"/Internal Card/Voices/", "tester"), ZIP_OK);
  EXPECT_EQ(m_root.readFile("/Internal Card/Voices/Sapvox/ver.txt"), "babile_ver=2.01");
  // Compared inside EXPECT_TRUE so that a mismatch does not print 20000 characters.
  EXPECT_TRUE(m_root.readFile("/Internal Card/Voices/Sapvox/voices/data.bin") == std::string(20000, 'v'));
  EXPECT_EQ(m_root.readFile("/Internal Card/Voices/Голос.txt"), "utf8");
  EXPECT_FALSE(m_log.contains("tester"));
}

TEST_F(ZipExtractAllTest, TheFirstFailureIsLoggedWithTheCallerAndEndsTheExtraction)
{
  ZipHandle* handle = openArchive({
      item("ok.txt", "ok"),
      utf8Item("a/../../\xD0\x9F\xD1\x80\xD0\xB8.txt", "escape"),
      item("later.txt", "later"),
  });
  ASSERT_NE(handle, nullptr);
  // Cleaning turns "a/../../" into "../", which still climbs out of the base, so writing is
  // refused.
  EXPECT_EQ(zip_extract_all(handle, kOutW, "tester"), ZIP_ERR_OPEN);
  EXPECT_EQ(m_root.readFile("/Internal Card/out/ok.txt"), "ok");
  EXPECT_FALSE(m_root.exists("/Internal Card/out/later.txt"));
  // The name is logged in the program's code page.
  const std::string line = "tester: UnzipItem(../" + cu_unicode_to_cp1251(L"При.txt") + ") returned error 512";
  EXPECT_TRUE(m_log.contains(line)) << line;
  EXPECT_EQ(m_log.count("tester:"), 1u);
}

TEST_F(ZipExtractAllTest, EachCallThatCanFailIsNamedInTheLog)
{
  // The null handle is refused by the first call of the sequence, so that is the call named.
  EXPECT_EQ(zip_extract_all(nullptr, kOutW, "tester"), ZIP_ERR_ARGUMENT);
  EXPECT_TRUE(m_log.contains("tester: SetUnzipBaseDir returned error 65536"));

  // The second entry's local header is damaged: listing stops there.
  ASSERT_TRUE(writeZip(archiveHost(), {item("one.txt", "1"), item("two.txt", "2")}));
  {
    std::fstream file(archiveHost(), std::ios::binary | std::ios::in | std::ios::out);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The search starts at 4 to pass the first entry's own signature at offset 0.
    const size_t second = bytes.find(std::string("PK\x03\x04", 4), 4);
    ASSERT_NE(second, std::string::npos);
    // The buffer iterators leave no end-of-file state on the stream, so it can still seek and
    // write.
    file.seekp(static_cast<std::streamoff>(second));
    // Four bytes replace four, so the offsets in the central directory still hold and the archive
    // opens.
    file.write("PK\x09\x09", 4);
  }
  ZipHandle* handle = ZipHandleOpen(kArchiveW);
  ASSERT_NE(handle, nullptr);
  // Registered by hand because openArchive was not used; the destructor then closes it.
  m_handles.push_back(handle);
  EXPECT_EQ(zip_extract_all(handle, kOutW, "tester"), ZIP_ERR_LOCAL_HEADER);
  EXPECT_TRUE(m_log.contains("tester: GetZipItem returned error 1792"));
  EXPECT_EQ(m_root.readFile("/Internal Card/out/one.txt"), "1");
  EXPECT_FALSE(m_root.exists("/Internal Card/out/two.txt"));
}
