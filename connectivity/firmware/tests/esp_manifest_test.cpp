// The manifest's line format: keys in any spelling, comments, blanks and CR, later keys
// winning, versions with and without digits; and the loader's failures.
#include "connectivity/firmware/esp_manifest.h"

#include "connectivity/firmware/esp_package.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

struct sManifestCase {
  const char* name;
  // A std::string and not a char pointer, so that a row can hold a NUL inside its text.
  std::string text;
  bool versionValid;
  uint32_t version;
  std::wstring boot;
  std::wstring user1Md5;
};

// Mixed case on purpose: the parser must hand a sum on as written, and EspIsMd5Text must take both
// cases.
const std::wstring kSum = L"0123456789abcdef0123456789ABCDEF";

}  // namespace

TEST(EspManifest, ParsesLinesAsTheyAreWritten)
{
  // Some rows fix limits that are easy to break. "12ab" stops at the first non-digit and gives 12.
  // 99999999999 exceeds 32 bits and stays at 0xFFFFFFFF, still with versionValid set; it is
  // EspIsValidVersion that refuses it later. "boot=a=b.bin" is split at its first equals sign. The
  // row with NULs passes its length of 28, as the text would otherwise end at the first one.
  const sManifestCase cases[] = {
      {"plain", "version=1234\nboot=boot.bin\nuser1md5=0123456789abcdef0123456789ABCDEF\n", true, 1234, L"boot.bin", kSum},
      {"spelled keys", "VERSION = 7\nBoot = b.bin\nUser1-MD5 = 0123456789abcdef0123456789ABCDEF\n", true, 7, L"b.bin",
       kSum},
      {"underscores and blanks in keys", "Ver_sion=8\nuser 1_md5\t=0123456789abcdef0123456789ABCDEF", true, 8, L"",
       kSum},
      {"CRLF and tabs", "\tversion\t=\t9\r\n boot = x y.bin \r\n", true, 9, L"x y.bin", L""},
      {"comments and lines without equals", "# version=1\n; boot=c.bin\nboot\nversion=3\n", true, 3, L"", L""},
      {"a later key wins", "boot=a.bin\nBOOT=b.bin\nversion=1\nversion=2\n", true, 2, L"b.bin", L""},
      {"version without digits", "version=abc\n", false, 0, L"", L""},
      {"version with trailing text", "version=12ab\n", true, 12, L"", L""},
      {"empty version", "version=\n", false, 0, L"", L""},
      {"huge version saturates", "version=99999999999\n", true, 0xFFFFFFFFu, L"", L""},
      {"value keeps its own equals", "boot=a=b.bin\n", false, 0, L"a=b.bin", L""},
      {"UTF-8 signature before the first key", "\xEF\xBB\xBFversion=5\n", true, 5, L"", L""},
      {"Windows-1251 name", "boot=\xEF\xF0\xEE\xE1\xE0.bin\n", false, 0, L"\x043f\x0440\x043e\x0431\x0430.bin", L""},
      {"no final newline", "version=44", true, 44, L"", L""},
      {"a NUL ends the line", std::string("boot=a.bin \0tail\nversion=6\0\n", 28), true, 6, L"a.bin", L""},
      {"empty text", "", false, 0, L"", L""},
  };
  for (const auto& c : cases) {
    EspFirmwareManifest manifest;
    // Rows that expect an empty boot name pass only if the parser resets the struct before
    // reading.
    manifest.boot = L"stale";
    EspParseManifest(c.text, manifest);
    EXPECT_EQ(manifest.versionValid, c.versionValid) << c.name;
    EXPECT_EQ(manifest.version, c.version) << c.name;
    EXPECT_EQ(manifest.boot, c.boot) << c.name;
    EXPECT_EQ(manifest.user1Md5, c.user1Md5) << c.name;
  }
}

TEST(EspManifest, ReadsEveryImageKey)
{
  EspFirmwareManifest manifest;
  // The one-character sums show that the parser does not judge values; that is left to the package
  // check. The unknown key "other" must disturb nothing.
  EspParseManifest("boot=1\nuser1=2\ninit=3\nblank=4\nboot_md5=a\nUser1-MD5=b\nInit MD5=c\nBLANKMD5=d\nother=5\n",
                   manifest);
  EXPECT_EQ(manifest.boot, L"1");
  EXPECT_EQ(manifest.user1, L"2");
  EXPECT_EQ(manifest.init, L"3");
  EXPECT_EQ(manifest.blank, L"4");
  EXPECT_EQ(manifest.bootMd5, L"a");
  EXPECT_EQ(manifest.user1Md5, L"b");
  EXPECT_EQ(manifest.initMd5, L"c");
  EXPECT_EQ(manifest.blankMd5, L"d");
}

TEST(EspManifest, Md5TextsAndConfinedNames)
{
  EXPECT_TRUE(EspIsMd5Text(kSum));
  // One digit too few, one too many, and then the right length with a "g" at the end.
  EXPECT_FALSE(EspIsMd5Text(kSum.substr(1)));
  EXPECT_FALSE(EspIsMd5Text(kSum + L"0"));
  EXPECT_FALSE(EspIsMd5Text(L"0123456789abcdef0123456789abcdeg"));

  // "..boot.bin" guards against refusing a name merely for its leading dots, and "sub/../../x.bin"
  // against looking at the first component alone.
  const struct {
    const wchar_t* name;
    bool confined;
  } names[] = {
      {L"boot.bin", true},          {L"sub\\boot.bin", true},      {L"..boot.bin", true},
      {L"\\Windows\\boot.bin", false}, {L"/etc/passwd", false},    {L"C:boot.bin", false},
      {L"..\\RUNTIME\\x.bin", false}, {L"sub/../../x.bin", false}, {L"..", false},
  };
  for (const auto& n : names) EXPECT_EQ(EspIsConfinedName(n.name), n.confined) << n.name;
}

// The steps build on one another in the same device root: no file yet, then an empty one, then a
// good one written over it.
TEST(EspManifest, LoaderNamesWhyItFailed)
{
  cTempDeviceRoot root;
  cLogCapture log;
  EspFirmwareManifest manifest;
  std::string error;
  EXPECT_FALSE(EspLoadManifest(L"\\Internal Card\\ESP8266\\fw-manifest.txt", manifest, error));
  EXPECT_EQ(error, "manifest open failed");
  // The expected text stops before the error number, so the test does not depend on its value.
  EXPECT_TRUE(log.contains("EspLoadManifest: CreateFile(\\Internal Card\\ESP8266\\fw-manifest.txt) failed: "));

  root.writeFile("/Internal Card/ESP8266/fw-manifest.txt", "");
  EXPECT_FALSE(EspLoadManifest(L"\\Internal Card\\ESP8266\\fw-manifest.txt", manifest, error));
  EXPECT_EQ(error, "manifest is empty");
  EXPECT_TRUE(log.contains("EspLoadManifest: manifest is empty: \\Internal Card\\ESP8266\\fw-manifest.txt"));

  root.writeFile("/Internal Card/ESP8266/fw-manifest.txt", "Version = 1234\r\n");
  // The text of the previous failure is still in the string; without clearing it, the check below
  // could not tell whether success leaves the error empty.
  error.clear();
  ASSERT_TRUE(EspLoadManifest(L"\\Internal Card\\ESP8266\\fw-manifest.txt", manifest, error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(manifest.version, 1234u);
}
