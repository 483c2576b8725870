// Which card the factory test finds: none, the test card or the reflash card, by what the
// external card holds.
#include "connectivity/otk/otk_card.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

// The order matters: values from eOtkFolder onwards mean that the OTK folder exists, and lay()
// relies on this with a >= comparison.
enum eLayout { eNoCard, eCardOnly, eOtkFile, eOtkFolder, eFlashFolder, eFlashFile };

struct sCardCase {
  const char* name;
  eLayout layout;
  int mode;
};

// Builds the card's content in the temporary root, one layout per case.
void lay(const cTempDeviceRoot& root, eLayout layout)
{
  if (layout == eNoCard) {
    root.remove("/External Card");
    return;
  }
  // A plain file under the folder's name shows that the name alone does not make a test card.
  if (layout == eOtkFile) root.writeFile("/External Card/OTK", "not a folder");
  if (layout >= eOtkFolder) root.makeDir("/External Card/OTK");
  if (layout == eFlashFolder) root.makeDir("/External Card/OTK/esp32flash");
  // The file is empty, so its presence as a file, not its content, must select the reflash mode.
  if (layout == eFlashFile) root.writeFile("/External Card/OTK/esp32flash", "");
}

class OtkCardMode : public ::testing::TestWithParam<sCardCase> {};

}  // namespace

TEST_P(OtkCardMode, FollowsWhatTheCardHolds)
{
  // The root must exist before the layout is built and stay alive while the mode is read.
  const cTempDeviceRoot root;
  lay(root, GetParam().layout);
  EXPECT_EQ(OtkGetCardMode(), GetParam().mode);
}

// Case names become part of the test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(OtkLayouts, OtkCardMode,
                         ::testing::Values(sCardCase{"NoExternalCard", eNoCard, eOtkCardNone},
                                           sCardCase{"NoOtkFolder", eCardOnly, eOtkCardNone},
                                           sCardCase{"OtkIsAFile", eOtkFile, eOtkCardNone},
                                           sCardCase{"TestCard", eOtkFolder, eOtkCardTest},
                                           sCardCase{"FlashNameIsAFolder", eFlashFolder, eOtkCardTest},
                                           sCardCase{"FlashFileMakesReflashCard", eFlashFile, eOtkCardReflash}),
                         [](const auto& info) { return std::string(info.param.name); });
