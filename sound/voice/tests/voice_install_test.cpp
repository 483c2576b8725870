// Voice installation at start-up: a new package replaces the installed voice, a package that
// matches it only renews the registration, an earlier installation without a package keeps
// its registration, and a package that cannot be read whole leaves the installed voice alone.
#include "sound/voice/tests/voice_fixture.h"
#include "sound/voice/voice_install.h"

#include <string>

using namespace voicetest;

namespace {

// Drives update_babile through the start-up states that decide its course: marker, package size,
// package version and whether the package can be read. Each of these tests builds the device's
// files first, runs the installer, then reads back the voice folder, the marker, the copies under
// /Windows, the registration and the log. The tables that run the installer share one fixture
// object, so each row must start with resetDevice, or files and log lines of the row before would
// distort its checks. The two functions that read version texts are also called directly.
class VoiceInstallTest : public cVoiceTest {
protected:
  // Complements m_log.contains: that shows an expected line is there, this count shows that no
  // further error came with it.
  size_t errorLines() const
  {
    size_t count = 0;
    for (const cLogCapture::Line& line : m_log.lines()) count += line.level == eLevelError ? 1 : 0;
    return count;
  }

  // Back to a device without a voice, a package or a registry, for the next case of a table.
  void resetDevice()
  {
    // The marker lies in Voices beside the Sapvox folder and the registry file under /Windows, so
    // these three paths take the marker and the registration away too.
    for (const char* path : {"/Internal Card/Voices", "/External Card/Sapvox.zip", "/Windows"}) m_root.remove(path);
    m_log.clear();
  }
};

}  // namespace

TEST_F(VoiceInstallTest, APackageOfTheInstalledSizeAndVersionIsNotExtracted)
{
  installVoice("2.01", "installed");
  const uint64_t size = writePackage("2.01", "package");
  // The marker equals the package size, so update_babile goes on to compare the versions; with
  // 2.01 on both sides it registers and returns before the package is opened.
  writeMarker(size);

  update_babile();

  EXPECT_TRUE(m_log.contains("update_babile: zip_ver == current_ver, invoke register_babile();"));
  EXPECT_EQ(m_root.readFile(std::string(kVoice) + "libcwce.dll"), "libcwce installed");
  // The file only-installed.txt comes with installVoice and the folder "empty" with the package,
  // so this pair tells whether the voice folder was replaced.
  EXPECT_TRUE(m_root.exists(std::string(kVoice) + "only-installed.txt"));
  EXPECT_FALSE(m_root.exists(std::string(kVoice) + "empty"));
  EXPECT_EQ(m_root.readFile("/Windows/libcwce.dll"), "libcwce installed");
  EXPECT_EQ(m_root.readFile("/Windows/babiledll.dll"), "babiledll installed");
  EXPECT_TRUE(registered());
  EXPECT_EQ(markerValue(), static_cast<int64_t>(size));
}

TEST_F(VoiceInstallTest, APackageOfTheInstalledSizeButAnotherVersionReplacesTheFolder)
{
  installVoice("2.00", "installed");
  // An outdated copy shows that the libraries are copied again over existing files after the
  // extraction.
  m_root.writeFile("/Windows/libcwce.dll", "an older copy");
  const uint64_t size = writePackage("2.01", "package");
  writeMarker(size);

  update_babile();

  EXPECT_TRUE(m_log.contains("update_babile: get_file_size64(sapvox_zip_file) > 0"));
  EXPECT_TRUE(m_log.contains("update_babile: zip_ver != current_ver"));
  // The marker goes before the folder, so a removal or extraction that stops half way is not left
  // with a marker vouching for it.
  EXPECT_TRUE(m_log.contains("update_babile: force_delete_file(/Internal Card/Voices/Sapvox.zip.info) succeeded"));
  EXPECT_TRUE(m_log.contains("update_babile: del.Delete(/Internal Card/Voices/Sapvox) succeeded"));
  EXPECT_FALSE(m_root.exists(std::string(kVoice) + "only-installed.txt"));
  EXPECT_TRUE(m_root.exists(std::string(kVoice) + "empty"));
  EXPECT_EQ(babile_installed_ver(), "2.01");
  EXPECT_EQ(m_root.readFile(std::string(kVoice) + "Sapvox.dll"), "Sapvox package");
  EXPECT_EQ(m_root.readFile("/Windows/libcwce.dll"), "libcwce package");
  EXPECT_EQ(m_root.readFile("/Windows/babiledll.dll"), "babiledll package");
  EXPECT_EQ(markerValue(), static_cast<int64_t>(size));
  EXPECT_TRUE(registered());
  EXPECT_EQ(errorLines(), 0u);
}

TEST_F(VoiceInstallTest, APackageOfAnotherSizeIsInstalledAndMarked)
{
  installVoice("2.01", "installed");
  const uint64_t size = writePackage("2.01", "package");
  // One byte off is enough: the sizes differ, so the version texts are not compared and the
  // package is installed although both sides say 2.01.
  writeMarker(size + 1);

  update_babile();

  EXPECT_FALSE(m_log.contains("zip_ver"));
  EXPECT_FALSE(m_root.exists(std::string(kVoice) + "only-installed.txt"));
  EXPECT_EQ(m_root.readFile("/Windows/libcwce.dll"), "libcwce package");
  EXPECT_EQ(markerValue(), static_cast<int64_t>(size));
  EXPECT_TRUE(registered());
}

TEST_F(VoiceInstallTest, AFirstInstallationNeedsNoVoiceFolder)
{
  // Without a marker readMarker gives 0, which cannot equal the package size, because
  // update_babile has already treated an empty package as none.
  const uint64_t size = writePackage("2.01", "package");

  update_babile();

  // A missing marker counts as deleted, so success is logged here too, while the absent voice
  // folder is skipped without a line.
  EXPECT_TRUE(m_log.contains("update_babile: force_delete_file(/Internal Card/Voices/Sapvox.zip.info) succeeded"));
  EXPECT_FALSE(m_log.contains("del.Delete"));
  EXPECT_EQ(babile_installed_ver(), "2.01");
  EXPECT_EQ(markerValue(), static_cast<int64_t>(size));
  EXPECT_TRUE(registered());
}

TEST_F(VoiceInstallTest, WithoutAPackageTheMarkerDecidesAboutTheRegistration)
{
  struct Case {
    const char* what;
    int markerBytes;  // -1: no marker
    bool registers;
    // Null when the row expects a registration and no error line.
    const char* line;
  };
  // Without a package only the marker's length counts. Lengths 7 and 9 pass the check for an empty
  // or missing marker and fail the one for 8 bytes; length 0 and no marker share the first
  // message.
  const Case cases[] = {
      {"8-byte marker", 8, true, nullptr},
      {"7-byte marker", 7, false, "update_babile: info_size != 8"},
      {"9-byte marker", 9, false, "update_babile: info_size != 8"},
      {"empty marker", 0, false, "update_babile: get_file_size64(info_fn) <= 0"},
      {"no marker", -1, false, "update_babile: get_file_size64(info_fn) <= 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetDevice();
    installVoice("2.01", "installed");
    // The byte value is arbitrary, as registerFromMarker does not read the content.
    if (c.markerBytes >= 0) m_root.writeFile(kMarker, std::string(static_cast<size_t>(c.markerBytes), '\x01'));

    update_babile();

    EXPECT_EQ(registered(), c.registers);
    EXPECT_EQ(m_root.exists("/Windows/libcwce.dll"), c.registers);
    EXPECT_TRUE(m_root.exists(std::string(kVoice) + "only-installed.txt"));
    if (c.line != nullptr) {
      EXPECT_TRUE(m_log.contains(c.line));
      EXPECT_EQ(errorLines(), 1u) << "nothing but the error line";
      // The folder itself must be absent, since register_babile would have created it before
      // copying anything.
      EXPECT_FALSE(m_root.exists("/Windows"));
    } else {
      EXPECT_EQ(m_root.readFile("/Windows/libcwce.dll"), "libcwce installed");
      EXPECT_EQ(errorLines(), 0u);
    }
  }
}

TEST_F(VoiceInstallTest, APackageThatCannotBeReadWholeKeepsTheInstalledVoice)
{
  struct Case {
    const char* what;
    // The result logged in decimal, so 0x200 is looked for as 512 and 0x700 as 1792. For the two
    // refused names openReadablePackage sets ZIP_ERR_OPEN itself.
    int error;
  };
  const Case cases[] = {{"not a zip", 0x200}, {"cut short", 0x200}, {"damaged entry header", 0x700},
                        {"a name that climbs", 0x200}, {"a name too long", 0x200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetDevice();
    installVoice("2.00", "installed");
    // A recognisable value that must be found unchanged afterwards, as proof that the marker was
    // neither deleted nor rewritten.
    writeMarker(12345);
    const std::string what = c.what;
    if (what == "not a zip") {
      m_root.writeFile(kPackage, std::string(1000, 'n'));
    } else if (what == "a name that climbs") {
      // Below /Internal Card/Voices/ this name would climb out of Sapvox and Voices and end in
      // /Internal Card/Windows, which is why that folder is checked at the end.
      writePackage("2.01", "package", {ziptest::item("Sapvox/../../Windows/evil.dll", "evil")});
    } else if (what == "a name too long") {
      // The voices folder has 22 characters and this name 7 + 240 = 247; together 269 exceed the
      // limit of 259 units.
      writePackage("2.01", "package", {ziptest::item("Sapvox/" + std::string(240, 'l'), "long")});
    } else {
      writePackage("2.01", "package");
      std::string bytes = m_root.readFile(kPackage);
      if (what == "cut short") {
        // A zip archive is found through the end record in its last bytes, so a loss of 30 bytes
        // makes the opening fail.
        bytes.resize(bytes.size() - 30);
      } else {
        // The third local header: the list reads up to the second entry and fails there.
        const std::string header("PK\x03\x04", 4);
        // The inner search starts at 4 to pass the header at the start of the file and finds the
        // second; the outer one starts behind that and finds the third.
        const size_t third = bytes.find(header, bytes.find(header, 4) + 4);
        ASSERT_NE(third, std::string::npos);
        // Changes one signature byte and no length, so the archive still opens and the error comes
        // from reading that entry, hence 0x700 and not 0x200.
        bytes[third + 2] = '\x09';
      }
      m_root.writeFile(kPackage, bytes);
    }

    update_babile();

    EXPECT_TRUE(m_log.contains("update_babile: Can not extract archive file '/External Card/Sapvox.zip'. Returned error " +
                               std::to_string(c.error)));
    // This line would come from removeInstalledVoice, which must not be reached before the whole
    // list has been read.
    EXPECT_FALSE(m_log.contains("force_delete_file"));
    EXPECT_TRUE(m_root.exists(std::string(kVoice) + "only-installed.txt"));
    EXPECT_EQ(babile_installed_ver(), "2.00");
    EXPECT_EQ(markerValue(), 12345);
    EXPECT_FALSE(m_root.exists("/Windows"));
    EXPECT_FALSE(m_root.exists("/Internal Card/Windows"));
  }
}

TEST_F(VoiceInstallTest, AnExtractionThatFailsPartWayLeavesNoMarkerAndNoRegistration)
{
  installVoice("2.00", "installed");
  // The name is acceptable and the list can be read, so the failure comes only during extraction,
  // when the old voice is already gone.
  ziptest::Entry locked = ziptest::item("Sapvox/zz-locked.bin", "needs a password");
  locked.password = "secret";
  writePackage("2.01", "package", {locked});

  update_babile();

  EXPECT_TRUE(m_log.contains("update_babile: UnzipItem(Sapvox/zz-locked.bin) returned error 4096"));
  EXPECT_TRUE(m_log.contains("update_babile: Can not extract archive file '/External Card/Sapvox.zip'. Returned error 4096"));
  EXPECT_EQ(babile_installed_ver(), "2.01") << "the folder is filled up to the failing entry";
  EXPECT_FALSE(m_root.exists(std::string(kVoice) + "only-installed.txt"));
  // With no marker the next start cannot match the package size, so it tries the whole package
  // again instead of registering a partly filled folder.
  EXPECT_EQ(markerValue(), -1);
  EXPECT_FALSE(m_root.exists("/Windows/registry.ini"));
}

TEST_F(VoiceInstallTest, VersionTextsComeFromTheFirstBytesOfTheirFiles)
{
  struct Case {
    const char* what;
    std::string content;
    std::string installed;  // babile_installed_ver of it as the version file
    std::string package;    // babile_package_ver of it as a package
  };
  // Makes a content longer than the 256 bytes that a package's version is looked for in.
  const std::string filler(300, ' ');
  // The rows fix the limits: the 15 bytes of "babile_ver=2.01" suffice for a version file but not
  // for a package, and "2.0" is too short to count. After 241 other bytes the text ends exactly at
  // 241 + 15 = 256 and is still found; after 250 the key itself is cut. The explicit length 8
  // keeps the zero bytes in the binary row.
  const Case cases[] = {
      {"plain", "babile_ver=2.01" + filler, "2.01", "2.01"},
      {"after binary bytes", std::string("PK\x03\x04\x0a\x00\x00\x00", 8) + "babile_ver=3.10" + filler, "3.10", "3.10"},
      {"no key", "version=2.01" + filler, "", ""},
      {"a short version file", "babile_ver=2.0", "", ""},
      {"short, version whole", "babile_ver=2.01", "2.01", ""},
      {"key beyond 255 bytes", std::string(250, 'x') + "babile_ver=2.01" + filler, "", ""},
      {"the first key counts", "babile_ver=1.00 babile_ver=2.00" + filler, "1.00", "1.00"},
      {"version ending at byte 256", std::string(241, 'x') + "babile_ver=4.56", "4.56", "4.56"},
  };
  for (const Case& c : cases) {
    m_root.writeFile(std::string(kVoice) + "ver.txt", c.content);
    m_root.writeFile("/External Card/package.zip", c.content);
    EXPECT_EQ(babile_installed_ver(), c.installed) << c.what;
    EXPECT_EQ(babile_package_ver("/External Card/package.zip"), c.package) << c.what;
  }
  // From here on the files are missing or the path is null, and the result must be an empty text
  // as well.
  m_root.remove(std::string(kVoice) + "ver.txt");
  EXPECT_EQ(babile_installed_ver(), "");
  EXPECT_EQ(babile_package_ver("/External Card/missing.zip"), "");
  EXPECT_EQ(babile_package_ver(nullptr), "");
}

TEST_F(VoiceInstallTest, AVersionFileWithoutTheKeyDiffersFromAnyPackageVersion)
{
  installVoice("2.01", "installed");
  // Without the key the installed version reads as an empty text, which differs from "2.01", so
  // the package is installed although the marker matches its size.
  m_root.writeFile(std::string(kVoice) + "ver.txt", "version unknown\r\n");
  const uint64_t size = writePackage("2.01", "package");
  writeMarker(size);

  update_babile();

  EXPECT_TRUE(m_log.contains("update_babile: zip_ver != current_ver"));
  EXPECT_EQ(babile_installed_ver(), "2.01");
  EXPECT_EQ(m_root.readFile("/Windows/libcwce.dll"), "libcwce package");
}
