/*
 * Checks the file-function table by calling through its pointers on one file in a temporary device
 * root. The steps depend on their order: the first writes six bytes, the second changes two of
 * them in place, and the third reads the result back. Each handle is closed before the next open,
 * so buffered bytes have reached the file by then.
 */
#include "txtextract/frame/zip_file_functions.h"

#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

TEST(TxtExtractZipFileFunctions, TheTableIsFilledAtLoadAndOpensFiles)
{
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  // These are assertions because the rest of the test calls through the pointers, and a null one
  // would crash it.
  ASSERT_NE(table.zopen64_file, nullptr);
  ASSERT_NE(table.zread_file, nullptr);
  ASSERT_NE(table.zwrite_file, nullptr);
  ASSERT_NE(table.ztell64_file, nullptr);
  ASSERT_NE(table.zseek64_file, nullptr);
  ASSERT_NE(table.zclose_file, nullptr);
  ASSERT_NE(table.zerror_file, nullptr);
  EXPECT_EQ(table.opaque, nullptr);

  // The three modes the converters use: create, open existing for writing, read existing.
  const cTempDeviceRoot root;
  const std::string path = root.hostPath("/Internal Card/zip.bin");
  voidpf file = table.zopen64_file(table.opaque, path.c_str(), ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(table.zwrite_file(table.opaque, file, "abcdef", 6), 6u);
  EXPECT_EQ(table.zclose_file(table.opaque, file), 0);

  // Opening without CREATE must keep the contents. Writing "XY" at offset 2 then turns "abcdef"
  // into "abXYef"; a truncating open would lose the other four letters.
  file = table.zopen64_file(table.opaque, path.c_str(), ZLIB_FILEFUNC_MODE_EXISTING | ZLIB_FILEFUNC_MODE_WRITE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(table.zseek64_file(table.opaque, file, 2, ZLIB_FILEFUNC_SEEK_SET), 0);
  EXPECT_EQ(table.zwrite_file(table.opaque, file, "XY", 2), 2u);
  EXPECT_EQ(table.zclose_file(table.opaque, file), 0);

  file = table.zopen64_file(table.opaque, path.c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
  ASSERT_NE(file, nullptr);
  char bytes[8] = {};
  // Eight bytes are asked for and six exist, so the count is short. The position is then 6, and
  // meeting the end of the file does not count as an error.
  EXPECT_EQ(table.zread_file(table.opaque, file, bytes, sizeof bytes), 6u);
  EXPECT_EQ(std::string(bytes, 6), "abXYef");
  EXPECT_EQ(table.ztell64_file(table.opaque, file), 6u);
  EXPECT_EQ(table.zerror_file(table.opaque, file), 0);
  EXPECT_EQ(table.zclose_file(table.opaque, file), 0);

  EXPECT_EQ(table.zopen64_file(table.opaque, (path + ".missing").c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING),
            nullptr);
}
