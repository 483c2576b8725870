/*
 * Checks the list of registered device names: letter case does not make a second entry, the list
 * is sorted, and a name can be removed in yet another case.
 */
#include "platform/wince/cDeviceModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool listed(const std::wstring& name)
{
  const auto names = wince_registered_devices();
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(WinceDeviceListing, NamesAppearAsRegisteredOnceAndGoWhenUnregistered)
{
  wince_register_device(L"Esp2:", [] { return std::make_shared<cDeviceModel>(); });
  // Registering the same name in another case replaces it.
  wince_register_device(L"ESP2:", [] { return std::make_shared<cDeviceModel>(); });
  // Registered last though it sorts first, so a list in order of registration would fail the
  // sorting check.
  wince_register_device(L"ABC1:", [] { return std::make_shared<cDeviceModel>(); });
  const auto names = wince_registered_devices();
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::wstring& n) { return n == L"ESP2:" || n == L"Esp2:"; }),
            1);
  // The comparison in listed is exact, so this also shows that the later spelling is the one kept.
  EXPECT_TRUE(listed(L"ESP2:"));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_TRUE(wince_unregister_device(L"esp2:"));
  EXPECT_FALSE(listed(L"ESP2:"));
  EXPECT_TRUE(wince_unregister_device(L"ABC1:"));
}

}  // namespace
