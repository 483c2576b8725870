/*
 * Checks how device paths, written with either slash, turn into host paths below a root directory.
 * One table of cases drives the join and the host-path lookup together; the other tests cover the
 * device-form result and where the root comes from. The root outlives a single call, so the tests
 * that depend on it set or clear it first.
 */
#include "platform/devroot/devroot.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kRefused = nullptr;

struct sJoinCase {
  const char* device;
  const char* host;  // kRefused when the path must not leave the root
};

TEST(DeviceRoot, JoinKeepsEveryPathInsideTheRoot)
{
  devroot_set_root("/tmp/dev/");
  const sJoinCase cases[] = {
      {"/Internal Card/RUNTIME/books2.db", "/tmp/dev/Internal Card/RUNTIME/books2.db"},
      {"\\Internal Card\\RUNTIME\\books2.db", "/tmp/dev/Internal Card/RUNTIME/books2.db"},
      {"/External Card\\Books/a.mp3", "/tmp/dev/External Card/Books/a.mp3"},
      {"/Internal Card/Books/", "/tmp/dev/Internal Card/Books/"},
      {"//Internal Card\\\\./Books", "/tmp/dev/Internal Card/Books"},
      {"/", "/tmp/dev/"},
      {"\\", "/tmp/dev/"},
      {"/.", "/tmp/dev/"},
      {"/Internal Card/..", "/tmp/dev/"},
      {"/Internal Card/../External Card/x.mp3", "/tmp/dev/External Card/x.mp3"},
      {"/a/b/../../c", "/tmp/dev/c"},
      {"/Internal Card/..x/...", "/tmp/dev/Internal Card/..x/..."},
      {"/etc/passwd", "/tmp/dev/etc/passwd"},
      {"/tmp/dev/../../etc/passwd", "/tmp/dev/etc/passwd"},
      {"/..", kRefused},
      {"/../etc/passwd", kRefused},
      {"\\..\\..\\etc\\passwd", kRefused},
      {"/Internal Card/../../etc/passwd", kRefused},
      {"/a/../../x", kRefused},
      {"/a/./b/../../../x", kRefused},
      {"relative\\name.txt", "relative/name.txt"},
      {"relative/./x/../name.txt", "relative/name.txt"},
      {"relative/..", "."},
      {"..", kRefused},
      {"../..", kRefused},
      {"a/../../x", kRefused},
      {"", ""},
  };
  for (const sJoinCase& c : cases) {
    // The marker text shows that a refused join leaves the output string as it was.
    std::string host = "untouched";
    const bool joined = devroot_join(c.device, host);
    // Null marks a refusal and differs from the row that expects an empty string:
    // devroot_host_path gives "" for both, so only the result of devroot_join tells them apart.
    if (c.host == kRefused) {
      EXPECT_FALSE(joined) << c.device;
      EXPECT_EQ(host, "untouched") << c.device;
      EXPECT_EQ(devroot_host_path(c.device), "") << c.device;
    } else {
      EXPECT_TRUE(joined) << c.device;
      EXPECT_EQ(host, c.host) << c.device;
      EXPECT_EQ(devroot_host_path(c.device), c.host) << c.device;
    }
  }
}

TEST(DeviceRoot, ResolvedPathsKeepTheDeviceForm)
{
  std::string resolved;
  ASSERT_TRUE(devroot_resolve("\\Internal Card\\.\\RUNTIME\\..\\bin\\", resolved));
  EXPECT_EQ(resolved, "/Internal Card/bin/");
  // One name down and two up climbs past the root; the string must still hold the result of the
  // call before.
  EXPECT_FALSE(devroot_resolve("\\Internal Card\\..\\..", resolved));
  EXPECT_EQ(resolved, "/Internal Card/bin/");
}

TEST(DeviceRoot, RootComesFromTheEnvironmentUnlessSet)
{
  // An empty root lets the environment variable count again, whatever an earlier test has set.
  devroot_set_root("");
  setenv("VOCAMOR_ROOT", "/srv/device//", 1);
  EXPECT_EQ(devroot_root(), "/srv/device");
  EXPECT_EQ(devroot_host_path("/Internal Card"), "/srv/device/Internal Card");
  EXPECT_EQ(devroot_host_path("/Internal Card/../../srv/device2"), "");
  // The variable is still set here, so this shows that an explicit root wins over it.
  devroot_set_root("/other");
  EXPECT_EQ(devroot_root(), "/other");
}

}  // namespace
