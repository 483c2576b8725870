/*
 * Registers four stream device names and checks which of them a search by legacy name returns. The
 * fixture adds the names before each test and removes them after it, so a test can drop one
 * without affecting the next. The helper runs a whole search and returns the names in the order
 * found, which the cases compare element by element.
 */
#include "platform/storemgr/storemgr.h"

#include "platform/wince/cDeviceModel.h"
#include "platform/wince/wince.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> devices(const wchar_t* pattern)
{
  std::vector<std::wstring> names;
  DEVMGR_DEVICE_INFORMATION info{};
  HANDLE search = FindFirstDevice(DeviceSearchByLegacyName, pattern, &info);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(info.szLegacyName);
    // Checked for each hit: ESP2: must come with the key Drivers\Active\ESP2:.
    EXPECT_EQ(std::wstring(info.szDeviceKey), L"Drivers\\Active\\" + names.back());
  } while (FindNextDevice(search, &info));
  EXPECT_TRUE(FindClose(search));
  return names;
}

class StreamDevices : public testing::Test {
protected:
  void SetUp() override
  {
    for (const wchar_t* name : kNames) wince_register_device(name, [] { return std::make_shared<cDeviceModel>(); });
  }
  void TearDown() override
  {
    for (const wchar_t* name : kNames) wince_unregister_device(name);
  }
  // A disk name among them: disks are listed from the store table only.
  static constexpr const wchar_t* kNames[] = {L"GPI1:", L"ESP2:", L"Esp3:", L"DSK7:"};
};

TEST_F(StreamDevices, RegisteredDriversAreFoundByLegacyName)
{
  struct sCase {
    const wchar_t* pattern;
    // Order counts: for "*" the GPI1: device comes last although it is registered first. A hit has
    // its registered spelling, so esp2: yields ESP2:.
    std::vector<std::wstring> expected;
  } const cases[] = {
      {L"ESP2:", {L"ESP2:"}},
      {L"esp2:", {L"ESP2:"}},
      {L"ESP*", {L"ESP2:", L"Esp3:"}},
      {L"*", {L"ESP2:", L"Esp3:", L"GPI1:"}},
      {L"DSK*", {}},
      {L"ESP9:", {}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern, c.pattern + wcslen(c.pattern)));
    EXPECT_EQ(devices(c.pattern), c.expected);
  }
}

TEST_F(StreamDevices, UnregisteredDriverIsNoLongerFound)
{
  // TearDown removes this name a second time, which is why it ignores the result.
  ASSERT_TRUE(wince_unregister_device(L"ESP2:"));
  DEVMGR_DEVICE_INFORMATION info{};
  EXPECT_EQ(FindFirstDevice(DeviceSearchByLegacyName, L"ESP2:", &info), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
}

}  // namespace
