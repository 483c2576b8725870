/*
 * Checks that CoCreateGuid yields distinct random identifiers and refuses a null result pointer.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(CoCreateGuid, GivesDistinctVersionFourIdentifiers)
{
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    GUID guid {};
    ASSERT_EQ(CoCreateGuid(&guid), S_OK);
    // The version is the top four bits of Data3, the variant the top two of Data4[0].
    EXPECT_EQ(guid.Data3 >> 12, 4);
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
    seen.insert(std::string(reinterpret_cast<const char*>(&guid), sizeof guid));
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(CoCreateGuid, RefusesNull)
{
  EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
  EXPECT_TRUE(FAILED(E_POINTER));
}
