// Archives as other archivers write them (Info-ZIP's zip and Python's zipfile, kept as the fuzz
// target's seeds): Unix hosts with "UT" times, data descriptors, zip64 records, folders without
// attributes, an OEM-coded name and traditional encryption.
#include "app/zip/tests/zip_fixture.h"
#include "testsupport/build_paths.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

using namespace ziptest;

namespace {

// Every seed is copied to the same archive path and unpacked below the same folder, so a test that
// opens several sees the output of the earlier ones too.
class ZipWildTest : public cZipTest {
protected:
  // Copies a seed to the archive's place and opens it with "/Internal Card/out/" as base.
  ZipHandle* openSeed(const char* name)
  {
    std::ifstream in(build_paths::buildPath("ZIP_SEED_DIR") + "/" + name, std::ios::binary);
    // The braces matter: with parentheses this line would declare a function. A missing seed reads
    // as an empty string, which the next check reports under the seed's name.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(bytes.empty()) << name;
    m_root.writeFile(kArchive, bytes);
    ZipHandle* handle = ZipHandleOpen(kArchiveW);
    EXPECT_NE(handle, nullptr) << name;
    if (handle != nullptr) {
      m_handles.push_back(handle);
      EXPECT_EQ(SetUnzipBaseDir(handle, kOutW), ZIP_OK);
    }
    return handle;
  }
};

}  // namespace

TEST_F(ZipWildTest, InfoZipArchivesKeepTheirUnixTimes)
{
  ZipHandle* handle = openSeed("infozip_ut.zip");
  ASSERT_NE(handle, nullptr);
  // "wild" is only the name put in front of logged errors.
  EXPECT_EQ(zip_extract_all(handle, kOutW, "wild"), ZIP_OK);
  ZipEntry entry;
  ASSERT_EQ(GetZipItem(handle, 3, &entry), ZIP_OK);
  EXPECT_STREQ(entry.name, L"tree/a.txt");
  EXPECT_EQ(entry.attributes, ZIP_ATTR_ARCHIVE);
  EXPECT_EQ(entry.lastWriteTime, fileTimeOfUnix(1600000000));
  // The access time comes from the local header's "UT" field; in Info-ZIP archives the copy in the
  // central directory carries only the modification time.
  EXPECT_EQ(entry.lastAccessTime, fileTimeOfUnix(1600000500));
  ASSERT_EQ(GetZipItem(handle, 1, &entry), ZIP_OK);
  EXPECT_EQ(entry.attributes, ZIP_ATTR_ARCHIVE | ZIP_ATTR_FOLDER);
  EXPECT_EQ(m_root.readFile("/Internal Card/out/tree/sub/b.txt"), "beta\n");
  struct stat status {};
  // Nothing reads a.txt before this, because a read could move the access time checked below.
  ASSERT_EQ(::stat(m_root.hostPath("/Internal Card/out/tree/a.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(status.st_atim.tv_sec, 1600000500);
}

TEST_F(ZipWildTest, PythonArchivesOfEveryLayoutExtract)
{
  // Size 0 marks the archive whose extraction must fail; its file is null and is never looked up.
  struct Case {
    const char* seed;
    const char* file;
    size_t size;
  };
  const Case cases[] = {
      {"stored.zip", "/Internal Card/out/Sapvox/ver.txt", 17},
      {"deflated.zip", "/Internal Card/out/voice.ini", 600},
      {"data_descriptor.zip", "/Internal Card/out/streamed.txt", 240},
      {"zip64.zip", "/Internal Card/out/big.txt", 280},
      {"folders.zip", "/Internal Card/out/Sapvox/voices/a.bin", 256},
      {"names.zip", nullptr, 0},  // stops at the name that climbs
  };
  for (const Case& c : cases) {
    ZipHandle* handle = openSeed(c.seed);
    ASSERT_NE(handle, nullptr);
    const uint32_t result = zip_extract_all(handle, kOutW, "wild");
    if (c.size == 0) {
      EXPECT_EQ(result, ZIP_ERR_OPEN) << c.seed;
      // Extraction goes in order and stops at the first error, so entries ahead of the climbing
      // name are already written and stay.
      EXPECT_EQ(m_root.readFile("/Internal Card/out/temp/x.txt"), "drive");
      EXPECT_EQ(m_root.readFile("/Internal Card/out/b.txt"), "once");
      // This is where "../x.txt" would land from the base folder.
      EXPECT_FALSE(m_root.exists("/Internal Card/x.txt"));
      continue;
    }
    EXPECT_EQ(result, ZIP_OK) << c.seed;
    EXPECT_EQ(m_root.readFile(c.file).size(), c.size) << c.seed;
  }
  EXPECT_TRUE(m_root.exists("/Internal Card/out/java_folder/"));
  EXPECT_TRUE(m_root.exists("/Internal Card/out/empty.txt"));
}

TEST_F(ZipWildTest, AnOemNameAndTraditionalEncryption)
{
  ZipHandle* handle = openSeed("cp866_name.zip");
  ASSERT_NE(handle, nullptr);
  ZipEntry entry;
  ASSERT_EQ(GetZipItem(handle, 0, &entry), ZIP_OK);
  // Without the UTF-8 flag in the entry, the name's bytes have to be decoded from the OEM code
  // page to come out as Cyrillic.
  EXPECT_STREQ(entry.name, L"Привет/a.txt");
  EXPECT_EQ(UnzipItem(handle, 0, entry.name), ZIP_OK);
  EXPECT_EQ(m_root.readFile("/Internal Card/out/Привет/a.txt"), "oem");

  handle = openSeed("encrypted.zip");
  ASSERT_NE(handle, nullptr);
  // Listing the entry succeeds; the code comes from UnzipItem and is passed on unchanged.
  EXPECT_EQ(zip_extract_all(handle, kOutW, "wild"), ZIP_ERR_PASSWORD);
}
