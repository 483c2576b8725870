// The package check without a module to ask: the images against their sums (broken ones
// named aloud), the manifest's validity, and the registry deciding whether to flash.
#include "connectivity/firmware/esp_package.h"

#include "connectivity/firmware/esp_report.h"
#include "connectivity/firmware/tests/esp_package_fixture.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

namespace {

using spoken_test::Ids;

// The spoken form drops the underscore and the "v" of boot_v1.6.bin and says each dot as a word.
// The "text:" prefix marks free text, as opposed to a message id.
const std::string kBootSentence = "text:В обновлении файл бут 1 точка 6 точка бин неисправный.";
const std::string kUser1Sentence =
    "text:В обновлении файл юзер 1 точка 4096 точка нью точка 4 точка бин неисправный.";
const std::string kBlankSentence = "text:В обновлении файл бланк точка бин неисправный.";

class EspPackage : public spoken_test::cSpokenTest {
protected:
  EspPackage() { known({"SILENCE"}); }

  // A live query: without a board boardctl cannot answer, so the registry decides.
  bool check(EspFirmwareUpdateInfo& info)
  {
    // The same call update_wifi_driver makes, so these tests cover the check that decides a real
    // flash.
    return EspGetFirmwareUpdateInfoFromRoot(info, kEspPackageRoot, kEspManifestName, true);
  }

  // Writes the four registry values the decision weighs. With equal versions, force 0 and flash 2
  // they match what flashPackage leaves after a confirmed flash.
  static void confirmFlashed(DWORD current, DWORD target, DWORD force, DWORD flash)
  {
    esp_test::setDword(L"CurrentVersion", current);
    esp_test::setDword(L"TargetVersion", target);
    esp_test::setDword(L"ForceUpdate", force);
    esp_test::setDword(L"FlashState", flash);
  }

  cLogCapture m_log;
};

}  // namespace

TEST_F(EspPackage, AValidPackageIsCheckedWithoutAModuleToAsk)
{
  esp_test::writePackage(m_root, 1234);
  confirmFlashed(1234, 1234, 0, 2);
  EspFirmwareUpdateInfo info;
  ASSERT_TRUE(check(info)) << info.error;
  EXPECT_TRUE(info.manifestValid);
  EXPECT_TRUE(info.filesValid);
  EXPECT_TRUE(info.error.empty());
  EXPECT_EQ(info.manifestVersion, 1234u);
  EXPECT_EQ(info.manifestPath, L"\\Internal Card\\ESP8266\\fw-manifest.txt");
  EXPECT_EQ(info.boot.path, L"\\Internal Card\\ESP8266\\boot_v1.6.bin");
  // The blank image is 4096 bytes of 0xFF. Its sum is hex digits, plain ASCII, so widening it
  // character by character is exact.
  const std::string blankSum = esp_test::md5Hex(std::string(4096, '\xff'));
  EXPECT_EQ(info.blank.actualMd5, std::wstring(blankSum.begin(), blankSum.end()));
  // These three are read from the registry even though the module gave no answer.
  EXPECT_TRUE(info.targetValid && info.forceValid && info.flashValid);
  EXPECT_EQ(info.targetVersion, 1234u);
  EXPECT_EQ(info.flashState, 2u);
  // The failed live read costs boardctl its cached version, so nothing confirms the package.
  EXPECT_FALSE(info.chipValid);
  EXPECT_FALSE(info.chipError.empty());
  EXPECT_FALSE(info.registryValid);
  // Target, force and flash state all agree with the package here; the missing cached version
  // alone is enough to require the update.
  EXPECT_TRUE(info.updateRequired);
  EXPECT_TRUE(heard().empty());
}

TEST(EspUpdateDecision, TheModuleDecidesElseOnlyAConfirmingRegistrySparesTheUpdate)
{
  // The baseline needs no update, so a row that expects true owes it to its own change. The chip
  // fields stay at their defaults, which leaves the decision to the registry.
  const auto confirmed = [] {
    EspFirmwareUpdateInfo info;
    info.manifestValid = true;
    info.manifestVersion = 1234;
    info.registryValid = info.targetValid = info.forceValid = info.flashValid = true;
    info.registryVersion = info.targetVersion = 1234;
    info.forceValue = 0;
    info.flashState = 2;
    return info;
  };
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(EspFirmwareUpdateInfo&);
    bool required;
  } cases[] = {
      {"registry confirms this package", [](EspFirmwareUpdateInfo&) {}, false},
      {"the module runs it", [](EspFirmwareUpdateInfo& i) { i.chipValid = true, i.chipVersion = 1234, i.flashState = 3; }, false},
      {"the module runs another", [](EspFirmwareUpdateInfo& i) { i.chipValid = true, i.chipVersion = 1000; }, true},
      {"the module runs a newer one", [](EspFirmwareUpdateInfo& i) { i.chipValid = true, i.chipVersion = 2000; }, true},
      {"another version cached", [](EspFirmwareUpdateInfo& i) { i.registryVersion = 1000; }, true},
      {"no valid cached version", [](EspFirmwareUpdateInfo& i) { i.registryValid = false; }, true},
      {"another target", [](EspFirmwareUpdateInfo& i) { i.targetVersion = 1000; }, true},
      {"no target", [](EspFirmwareUpdateInfo& i) { i.targetValid = false; }, true},
      {"update still forced", [](EspFirmwareUpdateInfo& i) { i.forceValue = 1; }, true},
      {"force unknown", [](EspFirmwareUpdateInfo& i) { i.forceValid = false; }, true},
      {"last flash failed", [](EspFirmwareUpdateInfo& i) { i.flashState = 3; }, true},
      {"flashing never ended", [](EspFirmwareUpdateInfo& i) { i.flashState = 1; }, true},
      {"flash state unknown", [](EspFirmwareUpdateInfo& i) { i.flashValid = false; }, true},
      {"invalid manifest", [](EspFirmwareUpdateInfo& i) { i.manifestValid = false, i.chipValid = true; }, false},
  };
  // Two rows set the order of precedence. "The module runs it" also sets flash state 3, which
  // forces an update when the registry decides, yet false is expected: the module's answer wins.
  // "Invalid manifest" has a module answer but expects false, as there is nothing to install.
  // Versions are compared for equality, so a module at 2000 is still taken back to 1234.
  for (const auto& c : cases) {
    EspFirmwareUpdateInfo info = confirmed();
    c.change(info);
    EXPECT_EQ(EspUpdateRequired(info), c.required) << c.name;
  }
}

TEST_F(EspPackage, AnImageWithAWrongSumIsNamedAloud)
{
  esp_test::writePackage(m_root, 1234);
  // Only the content changes; the manifest keeps the old sum, so the file exists but no longer
  // matches.
  m_root.writeFile("/Internal Card/ESP8266/user1.4096.new.4.bin", "tampered");
  EspFirmwareUpdateInfo info;
  EXPECT_FALSE(check(info));
  EXPECT_EQ(info.error, "firmware file check failed");
  EXPECT_TRUE(info.manifestValid);
  EXPECT_FALSE(info.filesValid);
  EXPECT_TRUE(info.user1.exists);
  EXPECT_FALSE(info.user1.md5Valid);
  // The computed sum is reported on a mismatch too, as 32 hex digits.
  EXPECT_EQ(info.user1.actualMd5.size(), 32u);
  EXPECT_TRUE(info.boot.md5Valid);
  EXPECT_EQ(heard(), (Ids{kUser1Sentence}));
}

TEST_F(EspPackage, SumsInCapitalsMatch)
{
  // writeImages returns the manifest lines for the images it wrote. The loop below needs a newline
  // after every line, the last included, since it continues at end + 1.
  const std::string images = esp_test::writeImages(m_root);
  std::string manifest = "version=1234\n";
  size_t start = 0;
  while (start < images.size()) {
    const size_t end = images.find('\n', start);
    std::string line = images.substr(start, end - start);
    if (line.find("_md5=") != std::string::npos) {
      for (char& c : line) {
        // This also changes the letters a to f in the key: blank_md5 becomes BlAnk_mD5. The test
        // therefore passes only if key names match regardless of case too.
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
      }
    }
    manifest += line + "\n";
    start = end + 1;
  }
  esp_test::writeManifest(m_root, manifest);
  EspFirmwareUpdateInfo info;
  EXPECT_TRUE(check(info)) << info.error;
  EXPECT_TRUE(heard().empty());
}

TEST_F(EspPackage, ImagesOutsideThePackageFolderFailTheCheck)
{
  std::string manifest = "version=1234\n" + esp_test::writeImages(m_root);
  const std::string bootBytes = esp_test::kImages[0].bytes;
  // Both outside copies hold the right bytes, so only their location can fail them.
  m_root.writeFile("/Internal Card/bin/boot_v1.6.bin", bootBytes);
  m_root.writeFile("/Internal Card/blank.bin", esp_test::kImages[3].bytes);
  // These lines follow the ones from writeImages and replace them: a later line for the same key
  // wins.
  manifest += "boot=\\Internal Card\\bin\\boot_v1.6.bin\nblank=..\\blank.bin\n";
  esp_test::writeManifest(m_root, manifest);
  EspFirmwareUpdateInfo info;
  EXPECT_FALSE(check(info));
  EXPECT_EQ(info.error, "firmware file check failed");
  // The file is there on disk, but an image outside the folder counts as not existing. Its path is
  // still kept as the manifest named it.
  EXPECT_FALSE(info.boot.exists);
  EXPECT_EQ(info.boot.path, L"\\Internal Card\\bin\\boot_v1.6.bin");
  EXPECT_FALSE(info.blank.exists);
  EXPECT_TRUE(m_log.contains("EspCheckFirmwareFile: image name outside the package folder: ..\\blank.bin"));
  EXPECT_EQ(heard(), (Ids{kBootSentence, kBlankSentence}));
}

TEST_F(EspPackage, AnIncompleteOrInvalidManifestIsNoPackage)
{
  const std::string images = esp_test::writeImages(m_root);
  // The version must lie between 0 and 65535, both excluded. A bad version is refused in silence,
  // while a bad entry for an image names that image aloud.
  const struct {
    const char* name;
    std::string manifest;
    bool blankHeard;
  } cases[] = {
      {"no version", images, false},
      {"version 0", "version=0\n" + images, false},
      {"version 0xFFFF", "version=65535\n" + images, false},
      {"no blank image", "version=1234\n" + images + "blank=\n", true},
      {"short sum", "version=1234\n" + images + "blank_md5=0123\n", true},
  };
  for (const auto& c : cases) {
    esp_test::writeManifest(m_root, c.manifest);
    EspFirmwareUpdateInfo info;
    EXPECT_FALSE(check(info)) << c.name;
    EXPECT_EQ(info.error, "manifest is incomplete or invalid") << c.name;
    EXPECT_FALSE(info.updateRequired) << c.name;
    // heard() hands over what was said since its last call, so each row sees only its own
    // sentence.
    EXPECT_EQ(heard(), c.blankHeard ? Ids{kBlankSentence} : Ids{}) << c.name;
  }
}

TEST_F(EspPackage, AMissingManifestFailsQuietly)
{
  // Nothing has been written to the package folder, so the check ends at opening the manifest.
  EspFirmwareUpdateInfo info;
  EXPECT_FALSE(check(info));
  EXPECT_EQ(info.error, "manifest open failed");
  EXPECT_TRUE(heard().empty());
}

TEST_F(EspPackage, TheVersionReportGetsTheManifestsVersionOfAValidManifestOnly)
{
  EXPECT_EQ(EspReportManifestVersion("\\Internal Card\\ESP8266", "fw-manifest.txt"), std::nullopt);
  esp_test::writePackage(m_root, 1301);
  EXPECT_EQ(EspReportManifestVersion("\\Internal Card\\ESP8266", "fw-manifest.txt"), std::optional<unsigned>(1301));
  // A good version alone is not enough: without the image entries the manifest is invalid and no
  // version is reported.
  esp_test::writeManifest(m_root, "version=1301\n");
  EXPECT_EQ(EspReportManifestVersion("\\Internal Card\\ESP8266", "fw-manifest.txt"), std::nullopt);
  unsigned version = 7;
  std::string error;
  EXPECT_FALSE(EspReportChipVersion(version, error));
  EXPECT_FALSE(error.empty());
}
