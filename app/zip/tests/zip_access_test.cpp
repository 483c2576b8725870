// Opening archives and listing their entries: the summary entry, names, sizes, attributes and
// times as reported, the one-entry cache, the argument and open failures and the last result.
#include "app/zip/tests/zip_fixture.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

using namespace ziptest;

namespace {

// Cases build small archives below a temporary root, open them and check the filled ZipEntry, the
// call's own result and zip_last_result. Calls on one handle depend on their order: a failed call
// changes the last result, and listing another entry replaces the cached one. The fixture makes
// local time UTC, so DOS times can be compared with UTC values, and it closes the handles still
// registered with it when it is destroyed.
class ZipAccessTest : public cZipTest {};

std::string readAll(const std::string& hostPath)
{
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening for both input and output keeps the existing bytes, where output alone would truncate
// the file; the file must therefore exist already.
void overwrite(const std::string& hostPath, size_t offset, const std::string& bytes)
{
  std::fstream file(hostPath, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST_F(ZipAccessTest, TheSummaryEntryCountsAndEachEntryReportsItself)
{
  Entry text = item("first.txt", std::string(500, 'h'));
  // The seconds are even because a DOS time stores them halved: 56 is kept as 28 and comes back
  // exactly.
  text.dosDate = dosDateTime(2020, 5, 17, 12, 34, 56);
  Entry folder = item("dir/", "", 0);
  folder.external = 0x10;
  Entry stored = item("C:\\temp\\x.txt", "xyz", 0);
  stored.external = 0x21;
  ZipHandle* handle = openArchive({text, folder, stored});
  ASSERT_NE(handle, nullptr);

  ZipEntry entry;
  // A stray value, so that the zero expected below shows the summary call writes the field.
  entry.attributes = 99;
  ASSERT_EQ(GetZipItem(handle, -1, &entry), ZIP_OK);
  // Index -1 asks for the summary, whose index field carries the number of entries while the other
  // fields are zeroed.
  EXPECT_EQ(entry.index, 3);
  EXPECT_EQ(entry.name[0], L'\0');
  EXPECT_EQ(entry.attributes, 0u);
  EXPECT_EQ(entry.lastWriteTime, 0u);
  EXPECT_EQ(entry.creationTime, 0u);
  EXPECT_EQ(entry.lastAccessTime, 0u);
  EXPECT_EQ(entry.compressedSize, 0u);
  EXPECT_EQ(entry.uncompressedSize, 0u);

  ASSERT_EQ(GetZipItem(handle, 0, &entry), ZIP_OK);
  EXPECT_EQ(entry.index, 0);
  EXPECT_STREQ(entry.name, L"first.txt");
  EXPECT_EQ(entry.uncompressedSize, 500u);
  EXPECT_LT(entry.compressedSize, 500u);
  EXPECT_EQ(entry.attributes, ZIP_ATTR_ARCHIVE);
  const uint64_t written = fileTimeOfUtc(2020, 5, 17, 12, 34, 56);
  EXPECT_EQ(entry.lastWriteTime, written);
  EXPECT_EQ(entry.lastAccessTime, written);
  EXPECT_EQ(entry.creationTime, written);

  ASSERT_EQ(GetZipItem(handle, 1, &entry), ZIP_OK);
  EXPECT_STREQ(entry.name, L"dir/");
  EXPECT_EQ(entry.attributes, ZIP_ATTR_FOLDER);

  ASSERT_EQ(GetZipItem(handle, 2, &entry), ZIP_OK);
  EXPECT_EQ(entry.index, 2);
  EXPECT_STREQ(entry.name, L"temp\\x.txt");
  EXPECT_EQ(entry.compressedSize, 3u);
  EXPECT_EQ(entry.uncompressedSize, 3u);
  EXPECT_EQ(entry.attributes, ZIP_ATTR_ARCHIVE | ZIP_ATTR_READONLY);

  // Backwards again, from the first entry.
  ASSERT_EQ(GetZipItem(handle, 0, &entry), ZIP_OK);
  EXPECT_STREQ(entry.name, L"first.txt");
  // closeArchive also takes the handle off the fixture's list, so the destructor does not close it
  // again.
  EXPECT_EQ(closeArchive(handle), ZIP_OK);
  EXPECT_EQ(zip_last_result(), ZIP_OK);
}

TEST_F(ZipAccessTest, TimesComeFromAUtFieldOverTheDosDate)
{
  Entry both = item("both.txt", "1");
  // Flags 3 are write (1) plus access (2), so creation has no Unix time and falls back to the DOS
  // date.
  both.localExtra = utBlock(3, {1600000000, 1600000500});
  Entry writeOnly = item("write.txt", "2");
  // The "ab" block has to be stepped over first: 4 bytes of header and 2 of data put the "UT"
  // block at offset 6.
  writeOnly.localExtra = extraBlock("ab", "zz") + utBlock(1, {1500000000});
  Entry all = item("all.txt", "3");
  all.localExtra = utBlock(7, {1600000000, 1600000500, 1400000000});
  ZipHandle* handle = openArchive({both, writeOnly, all});
  ASSERT_NE(handle, nullptr);
  const uint64_t dos = fileTimeOfUtc(2020, 5, 15, 12, 35, 10);

  ZipEntry entry;
  ASSERT_EQ(GetZipItem(handle, 0, &entry), ZIP_OK);
  EXPECT_EQ(entry.lastWriteTime, fileTimeOfUnix(1600000000));
  EXPECT_EQ(entry.lastAccessTime, fileTimeOfUnix(1600000500));
  EXPECT_EQ(entry.creationTime, dos);
  ASSERT_EQ(GetZipItem(handle, 1, &entry), ZIP_OK);
  EXPECT_EQ(entry.lastWriteTime, fileTimeOfUnix(1500000000));
  EXPECT_EQ(entry.lastAccessTime, dos);
  ASSERT_EQ(GetZipItem(handle, 2, &entry), ZIP_OK);
  EXPECT_EQ(entry.creationTime, fileTimeOfUnix(1400000000));
}

TEST_F(ZipAccessTest, TheSameEntryAskedAgainAnswersFromTheCache)
{
  // A large first entry keeps its local header out of the reader's buffer later on.
  Entry big = item("big.bin", std::string(200 * 1024, 'b'), 0);
  ZipHandle* handle = openArchive({big, item("second.txt", "2")});
  ASSERT_NE(handle, nullptr);
  ZipEntry first;
  ASSERT_EQ(GetZipItem(handle, 0, &first), ZIP_OK);

  // The local header of the first entry is damaged behind the reader's back.
  overwrite(archiveHost(), 0, "XX");
  ZipEntry again;
  // Success with a damaged header on disk shows that the answer did not come from the file.
  EXPECT_EQ(GetZipItem(handle, 0, &again), ZIP_OK);
  EXPECT_STREQ(again.name, L"big.bin");
  EXPECT_EQ(again.uncompressedSize, first.uncompressedSize);

  // Another entry replaces the cached one, and the first is read afresh.
  EXPECT_EQ(GetZipItem(handle, 1, &again), ZIP_OK);
  // The same call fails now that entry 1 has taken the cache's single place and the header has to
  // be read.
  EXPECT_EQ(GetZipItem(handle, 0, &again), ZIP_ERR_LOCAL_HEADER);
  EXPECT_EQ(again.index, 0);
  EXPECT_EQ(again.name[0], L'\0');
  EXPECT_EQ(zip_last_result(), ZIP_ERR_LOCAL_HEADER);
}

TEST_F(ZipAccessTest, BadArgumentsAreRefusedAndLeftAsTheLastResult)
{
  ZipEntry entry;
  EXPECT_EQ(ZipHandleClose(nullptr), ZIP_ERR_ARGUMENT);
  EXPECT_EQ(zip_last_result(), ZIP_ERR_ARGUMENT);
  EXPECT_EQ(SetUnzipBaseDir(nullptr, kOutW), ZIP_ERR_ARGUMENT);
  EXPECT_EQ(GetZipItem(nullptr, 0, &entry), ZIP_ERR_ARGUMENT);
  EXPECT_EQ(UnzipItem(nullptr, 0, L"x.txt"), ZIP_ERR_ARGUMENT);

  ZipHandle* handle = openArchive({item("a"), item("b"), item("c")});
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(zip_last_result(), ZIP_OK);
  // Old values are planted so that the first pass of the loop can tell a cleared entry from an
  // untouched one.
  entry.index = 7;
  entry.uncompressedSize = 7;
  std::wcscpy(entry.name, L"old");
  // Valid indexes here are -1 for the summary and 0 to 2 for the entries, so -2 and 3 lie just
  // outside at either end.
  for (const int index : {-2, 3, 100}) {
    EXPECT_EQ(GetZipItem(handle, index, &entry), ZIP_ERR_ARGUMENT) << index;
    EXPECT_EQ(entry.index, 0);
    EXPECT_EQ(entry.name[0], L'\0');
    EXPECT_EQ(entry.uncompressedSize, 0u);
  }
  // The summary index -1 is valid for listing but cannot be extracted.
  for (const int index : {-1, 3}) EXPECT_EQ(UnzipItem(handle, index, L"x.txt"), ZIP_ERR_ARGUMENT) << index;
  EXPECT_EQ(GetZipItem(handle, 0, nullptr), ZIP_ERR_ARGUMENT);
  EXPECT_EQ(UnzipItem(handle, 0, nullptr), ZIP_ERR_ARGUMENT);
  EXPECT_EQ(SetUnzipBaseDir(handle, nullptr), ZIP_ERR_ARGUMENT);
  // The length limit is checked from both sides: 259 characters are refused and 258 accepted.
  EXPECT_EQ(SetUnzipBaseDir(handle, std::wstring(259, L'f').c_str()), ZIP_ERR_ARGUMENT);
  EXPECT_EQ(SetUnzipBaseDir(handle, (std::wstring(258, L'f')).c_str()), ZIP_OK);
  EXPECT_EQ(GetZipItem(handle, 2, &entry), ZIP_OK);
  EXPECT_EQ(zip_last_result(), ZIP_OK);
}

TEST_F(ZipAccessTest, WhatIsNoReadableZipDoesNotOpen)
{
  ASSERT_TRUE(writeZip(m_root.hostPath("/Internal Card/whole.zip"),
                       {item("a.txt", std::string(3000, 'a'))}));
  const std::string whole = readAll(m_root.hostPath("/Internal Card/whole.zip"));
  m_root.writeFile("/Internal Card/text.zip", "this is not an archive at all");
  m_root.writeFile("/Internal Card/empty.zip", "");
  // The end record that locates the central directory is at the tail of the file, so the first
  // half lacks it.
  m_root.writeFile("/Internal Card/cut.zip", whole.substr(0, whole.size() / 2));
  m_root.makeDir("/Internal Card/folder.zip");
  // Opening a pipe for reading normally blocks until a writer appears, and none does here, so the
  // reader must also refuse it without waiting.
  ASSERT_EQ(::mkfifo(m_root.hostPath("/Internal Card/pipe.zip").c_str(), 0600), 0);

  for (const wchar_t* path : {L"/Internal Card/missing.zip", L"/Internal Card/text.zip", L"/Internal Card/empty.zip",
                              L"/Internal Card/cut.zip", L"/Internal Card/folder.zip", L"/Internal Card/pipe.zip",
                              L"/../outside.zip"}) {
    EXPECT_EQ(ZipHandleOpen(path), nullptr) << path;
    EXPECT_EQ(zip_last_result(), ZIP_ERR_OPEN) << path;
  }
  EXPECT_EQ(ZipHandleOpen(nullptr), nullptr);
  EXPECT_EQ(zip_last_result(), ZIP_ERR_OPEN);

  // The device finds names without regard to case.
  ZipHandle* handle = ZipHandleOpen(L"\\internal card\\WHOLE.ZIP");
  ASSERT_NE(handle, nullptr);
  // This handle was opened without openArchive, so the fixture does not know it and the test
  // closes it itself.
  EXPECT_EQ(ZipHandleClose(handle), ZIP_OK);
}

TEST_F(ZipAccessTest, AZip64ArchiveIsRead)
{
  Entry big = item("z64.txt", "zip64 content");
  // The flag makes the writer use zip64 size fields, although 13 bytes would fit the ordinary
  // ones.
  big.zip64 = true;
  ZipHandle* handle = openArchive({big, item("plain.txt", "p")});
  ASSERT_NE(handle, nullptr);
  // The relative name passed to UnzipItem is resolved against this base, so z64.txt lands in the
  // out folder.
  ASSERT_EQ(SetUnzipBaseDir(handle, kOutW), ZIP_OK);
  ZipEntry entry;
  ASSERT_EQ(GetZipItem(handle, 0, &entry), ZIP_OK);
  EXPECT_STREQ(entry.name, L"z64.txt");
  EXPECT_EQ(entry.uncompressedSize, 13u);
  ASSERT_EQ(UnzipItem(handle, 0, entry.name), ZIP_OK);
  EXPECT_EQ(m_root.readFile("/Internal Card/out/z64.txt"), "zip64 content");
}
