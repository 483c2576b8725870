/*
 * Compares file digests computed through the device file layer with md5_hex over the same bytes in
 * memory. Test data goes into a temporary root, the file functions digest it by path, and both
 * sides are compared as hex text.
 */
#include "app/win32any/file_digest.h"

#include "app/utils/md5.h"
#include "app/win32any/tests/io_test_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The raw array is copied into an Md5Digest so that both sides of a comparison go through the same
// kind of hex text.
std::string digestHex(const uint8_t (&digest)[16])
{
  Md5Digest copy {};
  std::memcpy(copy.data(), digest, copy.size());
  return md5_digest_hex(copy);
}

std::string sampleData(size_t size)
{
  std::string data(size, '\0');
  // The term i * 7 repeats after 256 bytes, so alone it would make all 1024-byte blocks equal.
  // Adding i / 1024 shifts each block: byte 0 is 0, byte 1024 is 1. A repeated or swapped block
  // therefore changes the digest.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 1024) & 0xFF);
  return data;
}

TEST(CalculateFileMD5, BlockLimitBoundsTheDigestedData)
{
  cTempDeviceRoot root;
  const std::string data = sampleData(3 * 1024 + 100);
  root.writeFile("/Internal Card/data.bin", data);
  struct LimitCase {
    int limit;
    size_t bytes;
  };
  // The limit counts blocks of 1024 bytes, and the file has 3172. A limit of 2 covers 2048 bytes,
  // 4 already reaches past the end, -1 means no limit, and 0 succeeds with the digest of no data.
  const LimitCase cases[] = {
      {0, 0},
      {1, 1024},
      {2, 2048},
      {4, data.size()},
      {64, data.size()},
      {-1, data.size()},
  };
  for (const LimitCase& c : cases) {
    uint8_t digest[16] = {};
    EXPECT_EQ(CalculateFileMD5("/Internal Card/data.bin", digest, c.limit), 1) << c.limit;
    EXPECT_EQ(digestHex(digest), md5_hex(data.substr(0, c.bytes))) << c.limit;
  }
}

TEST(CalculateFileMD5, EmptyAndMissingFiles)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/empty.bin", "");
  uint8_t digest[16] = {};
  EXPECT_EQ(CalculateFileMD5("/Internal Card/empty.bin", digest, -1), 1);
  EXPECT_EQ(digestHex(digest), md5_hex(""));

  cRecordingReporter reporter;
  EXPECT_EQ(CalculateFileMD5("/Internal Card/none.bin", digest, -1), 0);
  EXPECT_TRUE(reporter.spoken().empty());
}

TEST(Md5FileHex, DigestsTheWholeFileOrGivesEmpty)
{
  cTempDeviceRoot root;
  const std::string data = sampleData(1000);
  root.writeFile("/Internal Card/" + kRecordUtf8 + ".bin", data);
  EXPECT_EQ(md5_file_hex(L"/Internal Card/\u0417\u0430\u043f\u0438\u0441\u044c.bin"),
            md5_hex(data));
  EXPECT_EQ(md5_file_hex(L"/Internal Card/none.bin"), "");
}

}  // namespace
