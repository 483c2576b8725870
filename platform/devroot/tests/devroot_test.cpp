#include "platform/devroot/devroot.h"

#include <gtest/gtest.h>

TEST(DeviceRoot, MapsDevicePathsUnderTheRoot)
{
  devroot_set_root("/tmp/dev/");
  struct Case {
    const char* device;
    const char* host;
  };
  const Case cases[] = {
      {"/Internal Card/RUNTIME/books2.db", "/tmp/dev/Internal Card/RUNTIME/books2.db"},
      {"\\Internal Card\\RUNTIME\\books2.db", "/tmp/dev/Internal Card/RUNTIME/books2.db"},
      {"/External Card\\Books/a.mp3", "/tmp/dev/External Card/Books/a.mp3"},
      {"/", "/tmp/dev/"},
      {"relative\\name.txt", "relative/name.txt"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devroot_host_path(c.device), c.host) << c.device;
  }
}

TEST(DeviceRoot, RootComesFromTheEnvironmentUnlessSet)
{
  devroot_set_root("");
  setenv("VOCAMOR_ROOT", "/srv/device//", 1);
  EXPECT_EQ(devroot_root(), "/srv/device");
  EXPECT_EQ(devroot_host_path("/Internal Card"), "/srv/device/Internal Card");
  devroot_set_root("/other");
  EXPECT_EQ(devroot_root(), "/other");
}
