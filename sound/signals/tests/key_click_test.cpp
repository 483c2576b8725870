// The key-click thread: a click per request while clicks are on, none while they are off.
#include "sound/signals/signals.h"

#include "platform/clock/clock.h"
#include "sound/signals/signal_images.h"
#include "sound/signals/tests/signal_test_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

using namespace signal_test;

TEST(KeyClick, RequestsSoundOnlyWhileClicksAreOn)
{
  cTempDeviceRoot root;
  clock_set_time_scale(10);
  const std::string capture = captureTo(root.root() + "/clicks.wav");
  ASSERT_TRUE(ClickThreadStart());
  EXPECT_TRUE(ClickThreadStart());  // started once

  g_key_clicks_on = 0;
  ClickRequest();
  ASSERT_TRUE(waitFor([] { return ClickRequestsHandled() == 1; }));
  EXPECT_TRUE(capturedSamples(capture).empty());

  g_key_clicks_on = 1;
  ClickRequest();
  ASSERT_TRUE(waitFor([] { return ClickRequestsHandled() == 2; }));
  const std::vector<std::int16_t> played = capturedSamples(capture);
  ASSERT_EQ(played.size(), 329u);
  const std::uint8_t* image = key_click_image().data();
  EXPECT_EQ(played[0], static_cast<std::int16_t>(image[0] | (image[1] << 8)));  // "RI" of the header

  ClickThreadStop();
  ClickThreadStop();  // a stopped thread is not joined twice
  EXPECT_EQ(ClickRequestsHandled(), 2u);
}
