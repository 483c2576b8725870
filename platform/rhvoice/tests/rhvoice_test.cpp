/*
 * Checks the voice library through its public calls on a temporary device root. The first test
 * goes from no folder to an empty one to one with voice.info, and expects success only at the last
 * step. The second changes the parameters and expects a new initialisation to undo that. The
 * library state outlives a test, so both end with RHVoice_terminate.
 */
#include <gtest/gtest.h>

#include "platform/rhvoice/rhvoice.h"
#include "testsupport/cTempDeviceRoot.h"

namespace {

// Initialisation needs a callback that is not null; these tests expect no samples.
int ignore_samples(const short*, int, void*)
{
  return 1;
}

const char kVoiceFolder[] = "\\Internal Card\\Voices\\RHVoice-M1";

}  // namespace

TEST(RHVoice, InitialisesOnlyOverAFolderThatHoldsAVoice)
{
  cTempDeviceRoot root;
  struct sCase {
    const char* name;
    const char* folder;
    RHVoice_callback callback;
    int expected;
  };
  const sCase beforeInstall[] = {
      {"no folder", kVoiceFolder, ignore_samples, 0},
      {"null folder", nullptr, ignore_samples, 0},
      {"null callback", kVoiceFolder, nullptr, 0},
  };
  for (const auto& c : beforeInstall)
    EXPECT_EQ(RHVoice_initialize(c.folder, c.callback), c.expected) << c.name;

  root.makeDir("/Internal Card/Voices/RHVoice-M1");
  EXPECT_EQ(RHVoice_initialize(kVoiceFolder, ignore_samples), 0) << "empty folder";
  root.writeFile("/Internal Card/Voices/RHVoice-M1/voice.info", "name=M1\n");
  // The null callback is tried again now that the voice exists, so nothing but the callback can be
  // the cause of the 0.
  EXPECT_EQ(RHVoice_initialize(kVoiceFolder, nullptr), 0);
  EXPECT_EQ(RHVoice_initialize(kVoiceFolder, ignore_samples), RHVOICE_SAMPLE_RATE);
  // The same folder with forward slashes, and without a terminate in between: initialising twice
  // is allowed.
  EXPECT_EQ(RHVoice_initialize("/Internal Card/Voices/RHVoice-M1", ignore_samples), RHVOICE_SAMPLE_RATE);
  RHVoice_terminate();
}

TEST(RHVoice, ParametersAreClampedAndVariantsChecked)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/Voices/RHVoice-M1/voice.info", "name=M1\n");
  ASSERT_EQ(RHVoice_initialize(kVoiceFolder, ignore_samples), RHVOICE_SAMPLE_RATE);
  EXPECT_FLOAT_EQ(RHVoice_get_rate(), 20.0f);
  EXPECT_FLOAT_EQ(RHVoice_get_pitch(), 50.0f);
  EXPECT_FLOAT_EQ(RHVoice_get_volume(), 100.0f);
  EXPECT_EQ(RHVoice_get_variant(), 1);

  struct sCase {
    float given;
    float kept;
  };
  // One value below the range, one inside and one above: -5 is kept as 0, 37.5 as it is, and 250
  // as 100.
  for (const sCase c : {sCase{-5.0f, 0.0f}, sCase{37.5f, 37.5f}, sCase{250.0f, 100.0f}}) {
    RHVoice_set_rate(c.given);
    RHVoice_set_pitch(c.given);
    RHVoice_set_volume(c.given);
    EXPECT_FLOAT_EQ(RHVoice_get_rate(), c.kept) << c.given;
    EXPECT_FLOAT_EQ(RHVoice_get_pitch(), c.kept) << c.given;
    EXPECT_FLOAT_EQ(RHVoice_get_volume(), c.kept) << c.given;
  }
  EXPECT_EQ(RHVoice_set_variant(2), 1);
  EXPECT_EQ(RHVoice_get_variant(), 2);
  EXPECT_EQ(RHVoice_set_variant(3), 0);
  EXPECT_EQ(RHVoice_set_variant(0), 0);
  EXPECT_EQ(RHVoice_get_variant(), 2);

  // A new initialisation starts from the defaults again.
  ASSERT_EQ(RHVoice_initialize(kVoiceFolder, ignore_samples), RHVOICE_SAMPLE_RATE);
  // The loop left the rate at 100 and the variant was 2, so 20 and 1 can only come from the reset.
  EXPECT_FLOAT_EQ(RHVoice_get_rate(), 20.0f);
  EXPECT_EQ(RHVoice_get_variant(), 1);
  RHVoice_terminate();
}
