/*
 * Checks how ".." is treated in search patterns and file paths, using one small file in a
 * temporary device root. Paths that climb above the root must fail with ERROR_PATH_NOT_FOUND,
 * while those that stay inside must still reach the file.
 */
#include "platform/storemgr/storemgr.h"

#include "platform/wince/lasterror.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

TEST(StoreManagerPaths, PathsAboveTheDeviceRootAreNotFound)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/Books/a.mp3", "abc");
  // In the last pattern the first ".." cancels "a" and the second one would leave the root.
  const wchar_t* const escaping[] = {L"/../*", L"\\Internal Card\\..\\..\\etc\\*", L"/a/../../x/*"};
  for (const wchar_t* pattern : escaping) {
    WIN32_FIND_DATA data {};
    EXPECT_EQ(FindFirstFile(pattern, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  }
  BY_HANDLE_FILE_INFORMATION info {};
  EXPECT_FALSE(GetFileInformationByPath(L"/Internal Card/../../etc/passwd", &info));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  WIN32_FIND_DATA data {};
  const HANDLE search = FindFirstFile(L"/External Card/../Internal Card/Books/*.mp3", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, L"a.mp3");
  EXPECT_TRUE(FindClose(search));
  ASSERT_TRUE(GetFileInformationByPath(L"/Internal Card/./Books/../Books/a.mp3", &info));
  EXPECT_EQ(info.nFileSizeLow, 3u);
}

}  // namespace
