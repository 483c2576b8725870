/*
 * Checks which identifier a book file gets and which files a search through a folder tree lists as
 * books. Each test writes files below a temporary device root, then calls readBookGuid directly or
 * runs a cRecursiveBookFinder that fills the test's vector. Results are compared by position, so
 * the order of the walk counts too. The recorded speech shows whether a failure was announced, and
 * the captured log whether it was noted.
 */
#include "storage/win32any/cRecursiveBookFinder.h"

#include "app/utils/guid.h"
#include "app/utils/md5.h"
#include "app/win32any/io_errors.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kGuidLower = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
constexpr const char* kGuidUpper = "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D";

// The identifier a file without a GUID line gets: the digest of its first 64 KiB.
std::string digestGuid(const std::string& bytes)
{
  return guid_to_hex32(md5_of(bytes.data(), std::min<size_t>(bytes.size(), 65536)));
}

// The line under test stands between other header lines, so the marker has to be found inside the
// text, not at its start.
std::string lgkText(const std::string& guidLine)
{
  return "#Title=Война и мир\r\n#Author=Толстой\r\n" + guidLine + "\r\n#Files=12\r\n";
}

constexpr const char* kPlaylist = "#EXTM3U\n#EXTINF:10,Глава 1\nch1.mp3\n";

class BookFinderFixture : public testing::Test {
protected:
  cTempDeviceRoot m_root;
  cSoundHookRecorder m_speech;
  cLogCapture m_log;
};

}  // namespace

TEST_F(BookFinderFixture, ReadBookGuidTakesTheWrittenGuidElseTheDigest)
{
  const std::string bigWithoutMarker = std::string(70000, 'x');
  // A marker cut by the end of the first 64 KiB read.
  const std::string markerAcrossChunks = std::string(65533, ' ') + "GUID={" + kGuidLower + "}";
  // The string above splits inside the marker: 65533 spaces leave room for "GUI" only. Here 65530
  // spaces and the 6 characters of "GUID={" fill the 65536 bytes exactly, so the identifier starts
  // right after them.
  const std::string guidAcrossChunks = std::string(65530, ' ') + "GUID={" + kGuidUpper + "}";
  // A written GUID loses its hyphens but keeps its letter case. A missing last digit and brace, an
  // underscore for a hyphen, missing braces, no GUID line, text that ends early and an empty file
  // all lead to the digest. The last case shows that a marker is still found beyond the part the
  // digest covers.
  const struct {
    std::string bytes;
    std::string guid;  // empty: the digest of the bytes
  } cases[] = {
      {lgkText(std::string("GUID={") + kGuidLower + "}"), "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d"},
      {lgkText(std::string("GUID={") + kGuidUpper + "}"), "0A1B2C3D4E5F6A7B8C9D0E1F2A3B4C5D"},
      {lgkText("GUID={0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5"), ""},
      {lgkText("GUID={0a1b2c3d_4e5f-6a7b-8c9d-0e1f2a3b4c5d}"), ""},
      {lgkText("GUID=0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"), ""},
      {lgkText("#NoGuid"), ""},
      {std::string("GUID={") + "0a1b2c3d-4e5f", ""},
      {"", ""},
      {markerAcrossChunks, "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d"},
      {guidAcrossChunks, "0A1B2C3D4E5F6A7B8C9D0E1F2A3B4C5D"},
      {bigWithoutMarker, ""},
      {bigWithoutMarker + "GUID={" + kGuidLower + "}", "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = "/Internal Card/book" + std::to_string(++n) + ".lgk";
    m_root.writeFile(path, c.bytes);
    std::string guid;
    ASSERT_TRUE(readBookGuid(path, guid)) << n;
    EXPECT_EQ(guid, c.guid.empty() ? digestGuid(c.bytes) : c.guid) << n;
  }
  // Only the first 64 KiB name a file without a GUID.
  std::string first;
  std::string second;
  // The two files differ only in byte 70001, past the 65536 digested bytes, so different files can
  // share one identifier.
  m_root.writeFile("/Internal Card/tail1.rgk", bigWithoutMarker + "a");
  m_root.writeFile("/Internal Card/tail2.rgk", bigWithoutMarker + "b");
  ASSERT_TRUE(readBookGuid("/Internal Card/tail1.rgk", first));
  ASSERT_TRUE(readBookGuid("/Internal Card/tail2.rgk", second));
  EXPECT_EQ(first, second);
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(BookFinderFixture, ReadBookGuidOfAMissingFileFails)
{
  // The preset text shows that a failed read leaves the caller's string as it was.
  std::string guid = "unchanged";
  EXPECT_FALSE(readBookGuid("/Internal Card/none.lgk", guid));
  EXPECT_EQ(guid, "unchanged");
  EXPECT_EQ(m_speech.spoken(), std::vector<std::string>{"MSGID_FILES_NOT_FOUND"});
}

TEST_F(BookFinderFixture, FindsBookFilesOfEveryKindWithoutRegardToCase)
{
  m_root.writeFile("/External Card/A/a.LGK", lgkText(std::string("GUID={") + kGuidLower + "}"));
  m_root.writeFile("/External Card/A/b.rgk", "rgk");
  m_root.writeFile("/External Card/A/c.Rgk", "other rgk");
  m_root.writeFile("/External Card/A/d.M3U", kPlaylist);
  // This playlist has a header but names no track, and it is missing from the expected list,
  // unlike d.M3U.
  m_root.writeFile("/External Card/A/e.m3u", "#EXTM3U\n");
  m_root.writeFile("/External Card/A/f.txt", "text");
  m_root.writeFile("/External Card/A/g.mp3", "mp3");
  m_root.writeFile("/External Card/A/lgk", "no extension");
  m_root.writeFile("/External Card/B/Книга/h.lgk", "");
  m_root.writeFile("/External Card/~/hidden.lgk", "hidden");
  m_root.writeFile("/Internal Card/outside.lgk", "outside");
  // Both links have accepted extensions, so only their being links can keep them out. The second
  // one names a folder, which would also lead the walk to outside.lgk.
  fs::create_symlink(m_root.hostPath("/Internal Card/outside.lgk"), m_root.hostPath("/External Card/A/link.lgk"));
  fs::create_directory_symlink(m_root.hostPath("/Internal Card"), m_root.hostPath("/External Card/A/link.m3u"));

  std::vector<MediaBookEntry> books;
  cRecursiveBookFinder finder(&books);
  ASSERT_TRUE(finder.run("/External Card", eIoReportQuietNoData, 2));

  // Found paths are in Windows-1251, hence the escaped bytes for the folder written above in
  // UTF-8. The empty h.lgk is still a book and gets the digest of no bytes.
  const struct {
    int kind;
    std::string path;
    std::string guid;
  } expected[] = {
      {eBookFileLgk, "/External Card/A/a.LGK", "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d"},
      {eBookFileRgk, "/External Card/A/b.rgk", digestGuid("rgk")},
      {eBookFileRgk, "/External Card/A/c.Rgk", digestGuid("other rgk")},
      {eBookFileM3u, "/External Card/A/d.M3U", digestGuid(kPlaylist)},
      {eBookFileLgk, "/External Card/B/\xCA\xED\xE8\xE3\xE0/h.lgk", digestGuid("")},
  };
  // The loop indexes `expected` by the size of `books`, so a differing size has to end the test
  // here.
  ASSERT_EQ(books.size(), std::size(expected));
  for (size_t i = 0; i < books.size(); ++i) {
    EXPECT_EQ(books[i].kind, expected[i].kind) << i;
    EXPECT_EQ(books[i].path, expected[i].path) << i;
    EXPECT_EQ(books[i].guid, expected[i].guid) << i;
  }
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(BookFinderFixture, UnreadableBookFileLeavesTheOthersListed)
{
  // The name has 244 characters and the folder prefix 17, which makes a full path of 261.
  const std::string overlongName = std::string(240, 'n') + ".lgk";
  const struct {
    const char* why;
    std::string name;
    bool locked;  // read permission taken away
  } cases[] = {
      {"path too long", overlongName, false},
      {"no read permission", "locked.lgk", true},
  };
  for (const auto& c : cases) {
    if (c.locked && geteuid() == 0) continue;  // permissions do not hold for root
    // Clearing the folder removes the unreadable file of the case before. The names a.lgk and
    // z.lgk sort before and after the bad file, so finding both proves that the walk goes on past
    // it.
    m_root.remove("/External Card/B");
    m_root.writeFile("/External Card/B/a.lgk", "a");
    const std::string host = m_root.writeFile("/External Card/B/" + c.name, "x");
    m_root.writeFile("/External Card/B/z.lgk", "z");
    if (c.locked) fs::permissions(host, fs::perms::none);
    m_log.clear();

    std::vector<MediaBookEntry> books;
    cRecursiveBookFinder finder(&books);
    EXPECT_TRUE(finder.run("/External Card/B", eIoReportQuietNoData, 2)) << c.why;
    ASSERT_EQ(books.size(), 2u) << c.why;
    EXPECT_EQ(books[0].path, "/External Card/B/a.lgk");
    EXPECT_EQ(books[1].path, "/External Card/B/z.lgk");
    EXPECT_TRUE(m_log.contains("cRecursiveBookFinder::OnFile: no guid for '/External Card/B/" + c.name + "'"))
        << c.why;
  }
}
