// Writing entries out: where cleaned names land below the base folder, folder entries, names
// and targets that are refused (climbs, drives, over-long paths, symbolic links), encrypted and
// damaged entries, and the times and attributes the written files get.
#include "app/zip/tests/zip_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace ziptest;

namespace {

// Most tests go through openWithBase and unzipOwn, then compare result codes and the files found
// under the test's device root. A refused entry has to show both: the right code and nothing
// written.
class ZipUnzipTest : public cZipTest {
protected:
  // Opens the archive with "/Internal Card/out/" as its base.
  ZipHandle* openWithBase(const std::vector<Entry>& entries)
  {
    // A null handle is passed on for the caller's ASSERT_NE to stop on. The base is given without
    // a final separator; SetUnzipBaseDir appends one, which makes it 19 units long.
    ZipHandle* handle = openArchive(entries);
    if (handle != nullptr) {
      EXPECT_EQ(SetUnzipBaseDir(handle, L"/Internal Card/out"), ZIP_OK);
    }
    return handle;
  }

  // Unzips entry `index` to its own cleaned name.
  static uint32_t unzipOwn(ZipHandle* handle, int index)
  {
    // GetZipItem leaves the entry in the one-entry cache, so the UnzipItem after it does not read
    // the headers again. GetZipItem has no path to ZIP_ERR_OPEN, so that code from here comes from
    // UnzipItem.
    ZipEntry entry;
    const uint32_t result = GetZipItem(handle, index, &entry);
    return result != ZIP_OK ? result : UnzipItem(handle, index, entry.name);
  }

  struct stat statOf(const char* devicePath) const
  {
    struct stat status {};
    // lstat describes a symbolic link itself, not what it points to. After a failure the zeroed
    // status is still returned.
    EXPECT_EQ(::lstat(m_root.hostPath(devicePath).c_str(), &status), 0) << devicePath;
    return status;
  }
};

// A fixed seed gives the same bytes on every run, the first being 0xD3. The top byte of the state
// is taken because the low bits of such a generator repeat after short periods. The result hardly
// compresses, so deflated entries stay large.
std::string randomBytes(size_t size)
{
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace

TEST_F(ZipUnzipTest, CleanedNamesLandBelowTheBaseFolder)
{
  // Three ways to mark a folder: the DOS attribute 0x10, only a trailing slash, and a Unix mode in
  // the upper 16 bits (0x41ED is octal 040755, a directory) on a name without a slash.
  Entry emptyFolder = item("emptydir/", "", 0);
  emptyFolder.external = 0x10;
  Entry javaFolder = item("javadir/", "", 0);  // DOS host, no attributes at all
  javaFolder.external = 0;
  Entry unixFolder = item("unixdir", "", 0);
  unixFolder.madeBy = kMadeByUnix;
  unixFolder.external = 0x41ED0000u;
  ZipHandle* handle = openWithBase({
      item("C:\\temp\\x.txt", "drive"),
      item("/abs/x.txt", "absolute"),
      item("a/../b.txt", "climbed once"),
      emptyFolder,
      javaFolder,
      unixFolder,
      item("deep/er/still/file.txt", "deep"),
      item("./dot/./f.txt", "dots"),
  });
  ASSERT_NE(handle, nullptr);
  for (int index = 0; index < 8; ++index) EXPECT_EQ(unzipOwn(handle, index), ZIP_OK) << index;

  EXPECT_EQ(m_root.readFile("/Internal Card/out/temp/x.txt"), "drive");
  EXPECT_EQ(m_root.readFile("/Internal Card/out/abs/x.txt"), "absolute");
  EXPECT_EQ(m_root.readFile("/Internal Card/out/b.txt"), "climbed once");
  EXPECT_EQ(m_root.readFile("/Internal Card/out/deep/er/still/file.txt"), "deep");
  EXPECT_EQ(m_root.readFile("/Internal Card/out/dot/f.txt"), "dots");
  // There is no "a/" here: "a/../b.txt" is reduced to "b.txt" before any folder is made. Comparing
  // the whole tree also catches stray output.
  const std::set<std::string> expected = {
      "Internal Card/out/", "Internal Card/out/temp/", "Internal Card/out/temp/x.txt", "Internal Card/out/abs/",
      "Internal Card/out/abs/x.txt", "Internal Card/out/b.txt", "Internal Card/out/emptydir/",
      "Internal Card/out/javadir/", "Internal Card/out/unixdir/", "Internal Card/out/deep/",
      "Internal Card/out/deep/er/", "Internal Card/out/deep/er/still/",
      "Internal Card/out/deep/er/still/file.txt", "Internal Card/out/dot/", "Internal Card/out/dot/f.txt"};
  EXPECT_EQ(tree(), expected);
}

TEST_F(ZipUnzipTest, NamesAndTargetsThatClimbOrNameADriveAreRefused)
{
  ZipHandle* handle = openWithBase({
      item("a/../../x.txt", "escape"),
      item("../y.txt", "escape"),
      item("in/..", "escape"),
      item("fine.txt", "fine"),
  });
  ASSERT_NE(handle, nullptr);
  ZipEntry entry;
  ASSERT_EQ(GetZipItem(handle, 0, &entry), ZIP_OK);
  // Cleaning cancels "a/.." but keeps the climb that is left over, so the name still shows what
  // was stored and UnzipItem is the one to refuse it.
  EXPECT_STREQ(entry.name, L"../x.txt");
  for (int index = 0; index < 3; ++index) EXPECT_EQ(unzipOwn(handle, index), ZIP_ERR_OPEN) << index;
  // Targets from the caller are not cleaned first. A ".." component is enough for refusal, even in
  // the last one, which would stay below the device root.
  for (const wchar_t* target : {L"sub/../../fine.txt", L"..\\fine.txt", L"C:\\fine.txt", L"/Internal Card/../x.txt"}) {
    EXPECT_EQ(UnzipItem(handle, 3, target), ZIP_ERR_OPEN) << target;
  }
  // Not even the base folder exists, because targets are resolved before any folder is created.
  EXPECT_EQ(tree(), std::set<std::string>{});
}

TEST_F(ZipUnzipTest, AnOutputPathOverTheDevicesLimitIsRefused)
{
  // "/Internal Card/out/" is 19 units; 259 is the longest device path.
  const std::string fits = "d/" + std::string(238, 'f');
  // 19 + 2 + 238 is 259 and fits; one more letter makes 260. Single names stay below the 255 bytes
  // common Linux file systems allow, so the path limit is what refuses them.
  const std::string over = "d/" + std::string(239, 'o');
  // The 241 letters and the base already make 260. A folder entry reports this, although it does
  // not report a folder that cannot be made.
  Entry deepFolder = item(std::string(241, 'g') + "/", "", 0);
  ZipHandle* handle = openWithBase({item(fits, "fits"), item(over, "over"), deepFolder});
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(unzipOwn(handle, 0), ZIP_OK);
  EXPECT_EQ(unzipOwn(handle, 1), ZIP_ERR_OPEN);
  EXPECT_EQ(unzipOwn(handle, 2), ZIP_ERR_OPEN);
  EXPECT_EQ(m_root.readFile(std::string(kOut) + fits), "fits");
  EXPECT_FALSE(m_root.exists(std::string(kOut) + over));
  // An absolute target counts alone.
  EXPECT_EQ(UnzipItem(handle, 0, (L"/Internal Card/" + std::wstring(244, L'a')).c_str()), ZIP_OK);
  // "/Internal Card/" is 15 units, so 244 letters reach 259 and 245 go over. The base's 19 units
  // are not added.
  EXPECT_EQ(UnzipItem(handle, 0, (L"/Internal Card/" + std::wstring(245, L'a')).c_str()), ZIP_ERR_OPEN);
}

TEST_F(ZipUnzipTest, SymbolicLinksBelowTheBaseAreNotFollowed)
{
  m_root.makeDir("/Internal Card/out");
  m_root.makeDir("/Outside");
  m_root.writeFile("/Outside/victim.txt", "keep");
  // One link stands in for a folder on the way, the other for the output file itself; both places
  // must refuse to follow it.
  ASSERT_EQ(::symlink(m_root.hostPath("/Outside").c_str(), m_root.hostPath("/Internal Card/out/link").c_str()), 0);
  ASSERT_EQ(::symlink(m_root.hostPath("/Outside/victim.txt").c_str(),
                      m_root.hostPath("/Internal Card/out/victim.txt").c_str()),
            0);
  Entry linkFolder = item("link/new/", "", 0);
  ZipHandle* handle = openWithBase({
      item("link/planted.txt", "planted"),
      item("victim.txt", "overwritten"),
      linkFolder,
  });
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(unzipOwn(handle, 0), ZIP_ERR_OPEN);
  EXPECT_EQ(unzipOwn(handle, 1), ZIP_ERR_OPEN);
  EXPECT_EQ(unzipOwn(handle, 2), ZIP_OK);  // folders that cannot be made are not reported
  // The folder entry returned ZIP_OK, so only the missing folder outside shows that its link was
  // not followed.
  EXPECT_FALSE(m_root.exists("/Outside/planted.txt"));
  EXPECT_FALSE(m_root.exists("/Outside/new"));
  EXPECT_EQ(m_root.readFile("/Outside/victim.txt"), "keep");
}

TEST_F(ZipUnzipTest, ExistingFilesAreReplacedAndFoldersFoundWithoutRegardToCase)
{
  // The old content is longer than the new, so a file overwritten without being cut would keep a
  // tail of it.
  m_root.writeFile("/Internal Card/out/Voices/Old.txt", std::string(100, 'o'));
  ZipHandle* handle = openWithBase({item("voices/old.txt", "new"), item("VOICES/n.txt")});
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(unzipOwn(handle, 0), ZIP_OK);
  EXPECT_EQ(unzipOwn(handle, 1), ZIP_OK);
  EXPECT_EQ(m_root.readFile("/Internal Card/out/Voices/Old.txt"), "new");
  // The spelling already on disk wins: neither "voices" nor "VOICES" becomes a second folder.
  const std::set<std::string> expected = {"Internal Card/out/", "Internal Card/out/Voices/",
                                          "Internal Card/out/Voices/Old.txt", "Internal Card/out/Voices/n.txt"};
  EXPECT_EQ(tree(), expected);
}

TEST_F(ZipUnzipTest, AbsoluteTargetsGoBelowTheDeviceRoot)
{
  ZipHandle* handle = openWithBase({item("a.txt", "anywhere")});
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(UnzipItem(handle, 0, L"\\Internal Card\\elsewhere\\copy.txt"), ZIP_OK);
  EXPECT_EQ(m_root.readFile("/Internal Card/elsewhere/copy.txt"), "anywhere");
  // The same entry can be written again under another name, now relative and so below the base. It
  // is still cached and current, and is simply opened anew.
  EXPECT_EQ(UnzipItem(handle, 0, L"renamed.txt"), ZIP_OK);
  EXPECT_EQ(m_root.readFile("/Internal Card/out/renamed.txt"), "anywhere");
}

TEST_F(ZipUnzipTest, AnEncryptedEntryNeedsAPasswordAndWritesNothing)
{
  Entry secret = item("secret.txt", "hidden words");
  secret.password = "pass";
  ZipHandle* handle = openWithBase({secret, item("open.txt", "open")});
  ASSERT_NE(handle, nullptr);
  ZipEntry entry;
  ASSERT_EQ(GetZipItem(handle, 0, &entry), ZIP_OK);
  EXPECT_STREQ(entry.name, L"secret.txt");
  // Name and details stay readable without a password; the refusal comes before the output file is
  // created.
  EXPECT_EQ(UnzipItem(handle, 0, entry.name), ZIP_ERR_PASSWORD);
  EXPECT_EQ(zip_last_result(), ZIP_ERR_PASSWORD);
  EXPECT_FALSE(m_root.exists("/Internal Card/out/secret.txt"));
  // A refused entry leaves the handle usable for the others.
  EXPECT_EQ(unzipOwn(handle, 1), ZIP_OK);
  EXPECT_EQ(m_root.readFile("/Internal Card/out/open.txt"), "open");
}

TEST_F(ZipUnzipTest, DamagedDataIsADecompressionFailure)
{
  const std::string stored = "0123456789abcdef";
  // The random half keeps the compressed data far longer than the stretch damaged below.
  const std::string deflated = randomBytes(4000) + std::string(4000, 'z');
  ZipHandle* handle = openWithBase({item("s.txt", stored, 0),
                                    item("d.bin", deflated)});
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(closeArchive(handle), ZIP_OK);

  std::fstream file(archiveHost(), std::ios::binary | std::ios::in | std::ios::out);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Method 0 keeps the text as it is in the archive, so it can be searched for. Changing one
  // character keeps the size, which leaves the CRC as the only sign of damage.
  const size_t storedAt = bytes.find(stored);
  ASSERT_NE(storedAt, std::string::npos);
  bytes[storedAt + 3] = 'X';
  // The deflated data begins after the second local header (30 bytes and the name).
  const size_t second = bytes.find(std::string("PK\x03\x04", 4), storedAt);
  ASSERT_NE(second, std::string::npos);
  // Inverts 50 bytes, starting 10 bytes into the data of "d.bin", whose name is the 5. No byte is
  // added or removed, so the directory's offsets still hold.
  for (size_t i = second + 30 + 5 + 10; i < second + 30 + 5 + 60; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  // The stream buffer iterators read past the stream object and leave no end-of-file state on it,
  // so seeking and writing work without clear().
  file.seekp(0);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();

  handle = ZipHandleOpen(kArchiveW);
  ASSERT_NE(handle, nullptr);
  m_handles.push_back(handle);
  ASSERT_EQ(SetUnzipBaseDir(handle, kOutW), ZIP_OK);
  EXPECT_EQ(unzipOwn(handle, 0), ZIP_ERR_INFLATE);  // the CRC does not match
  // Whether inflating fails or only the CRC differs, writeEntry gives the same code.
  EXPECT_EQ(unzipOwn(handle, 1), ZIP_ERR_INFLATE);
}

TEST_F(ZipUnzipTest, WrittenFilesGetTheEntrysTimesAndReadOnlyAttribute)
{
  Entry dos = item("dos.txt", "d");
  // DOS times count in steps of two seconds, hence the even 8.
  dos.dosDate = dosDateTime(2019, 3, 4, 5, 6, 8);
  // Read-only (0x01) and archive (0x20).
  dos.external = 0x21;
  Entry ut = item("ut.txt", "u");
  // Flags 3 announce two times, modification first and then access.
  ut.localExtra = utBlock(3, {1600000000, 1600000500});
  ut.madeBy = kMadeByUnix;
  ut.external = 0x81A40000u;
  Entry unixReadOnly = item("ro.txt", "r");
  unixReadOnly.madeBy = kMadeByUnix;
  // 0x8124 is octal 0100444, a file nobody may write, which becomes the read-only attribute;
  // 0x81A4 above is 0100644.
  unixReadOnly.external = 0x81240000u;
  ZipHandle* handle = openWithBase({dos, ut, unixReadOnly});
  ASSERT_NE(handle, nullptr);
  for (int index = 0; index < 3; ++index) ASSERT_EQ(unzipOwn(handle, index), ZIP_OK) << index;

  // The times are checked without reading the files first, since a read may move the access time.
  // With no "UT" block, the one DOS time, taken as UTC, serves for both.
  const struct stat dosStat = statOf("/Internal Card/out/dos.txt");
  EXPECT_EQ(fileTimeOfUnix(dosStat.st_mtim.tv_sec), fileTimeOfUtc(2019, 3, 4, 5, 6, 8));
  EXPECT_EQ(fileTimeOfUnix(dosStat.st_atim.tv_sec), fileTimeOfUtc(2019, 3, 4, 5, 6, 8));
  EXPECT_EQ(dosStat.st_mode & 0222, 0u);

  const struct stat utStat = statOf("/Internal Card/out/ut.txt");
  EXPECT_EQ(utStat.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(utStat.st_atim.tv_sec, 1600000500);
  EXPECT_NE(utStat.st_mode & 0200, 0u);

  EXPECT_EQ(statOf("/Internal Card/out/ro.txt").st_mode & 0222, 0u);
}

TEST_F(ZipUnzipTest, LargeEntriesComeOutWhole)
{
  // 600 KiB is 37 and a half pieces of 16384 bytes, so the read loop runs many times and ends on a
  // partial piece.
  const std::string big = randomBytes(300 * 1024) + std::string(300 * 1024, 'q');
  ZipHandle* handle = openWithBase({item("big.bin", big), item("empty.txt")});
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(unzipOwn(handle, 0), ZIP_OK);
  // An empty entry gives 0 bytes on the first read and is at its end at once, which is success; 0
  // bytes before the end would be ZIP_ERR_INFLATE.
  EXPECT_EQ(unzipOwn(handle, 1), ZIP_OK);
  EXPECT_TRUE(m_root.readFile("/Internal Card/out/big.bin") == big);
  EXPECT_TRUE(m_root.exists("/Internal Card/out/empty.txt"));
  EXPECT_EQ(m_root.readFile("/Internal Card/out/empty.txt"), "");
}
