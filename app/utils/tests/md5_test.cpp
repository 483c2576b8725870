/*
 * Checks MD5 through the one-call form and through a context that is initialised, updated any
 * number of times and then finished. Known digests fix the result, and feeding the same bytes in
 * different pieces must not change it.
 */
#include "app/utils/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Feeds the data in pieces whose sizes are taken from the list in turn, starting over at its end.
// At least one size must be above zero, or the loop would not advance.
Md5Digest digestOf(const std::string& data, const std::vector<size_t>& pieceSizes) {
  Md5Context context;
  md5_init(context);
  size_t offset = 0;
  for (size_t i = 0; offset < data.size(); ++i) {
    // The last piece is cut to what is left: 200 bytes in pieces of 63 go in as 63, 63, 63 and 11.
    const size_t size = std::min(pieceSizes[i % pieceSizes.size()], data.size() - offset);
    md5_update(context, data.data() + offset, size);
    offset += size;
  }
  Md5Digest digest;
  md5_final(digest, context);
  return digest;
}

}  // namespace

TEST(Md5, MatchesReferenceDigests)
{
  struct Case {
    std::string input;
    const char* hex;
  };
  // Padding adds one byte and an 8-byte length to fill 64-byte blocks: 55 + 1 + 8 is exactly 64,
  // while 56 bytes spill into a second block, and 120 do the same one block later.
  const Case cases[] = {
      // The test suite of RFC 1321.
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Lengths around the padding limits: the length field fits, just fits, or needs a block.
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    // A very long input is named by its size to keep the failure message readable.
    SCOPED_TRACE(c.input.size() > 80 ? std::to_string(c.input.size()) + " bytes" : c.input);
    EXPECT_EQ(md5_hex(c.input), c.hex);
  }
}

TEST(Md5, DigestBytesAreTheStateWordsLittleEndian)
{
  Md5Context context;
  md5_init(context);
  md5_update(context, "abc", 3);
  Md5Digest digest;
  md5_final(digest, context);
  // The first state word is 0x98500190, stored lowest byte first as 90 01 50 98.
  const Md5Digest expected = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                              0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(digest, expected);
  EXPECT_EQ(md5_digest_hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, PiecewiseUpdatesGiveTheWholeDigest)
{
  std::string data;
  // The step of 7 makes neighbouring 64-byte blocks differ, so a block that is skipped or taken
  // twice changes the digest.
  for (int i = 0; i < 1000; ++i) data += char(i * 7 + 3);

  // The sizes lie around the 64-byte block. With {1, 63, 136} a begun block is filled exactly,
  // then two whole blocks and 8 bytes follow; the 0 makes an empty update, which must change
  // nothing.
  const std::vector<std::vector<size_t>> splits = {
      {1}, {63}, {64}, {65}, {1, 63, 136}, {136, 1, 63}, {7, 120, 0, 3}, {200}, {999, 1},
  };
  for (const size_t length : {size_t(200), data.size()}) {
    const std::string input = data.substr(0, length);
    const Md5Digest whole = digestOf(input, {input.size()});
    for (const auto& split : splits) {
      SCOPED_TRACE(testing::Message() << length << " bytes, first piece " << split[0]);
      EXPECT_EQ(digestOf(input, split), whole);
    }
  }
  // 4093 is no multiple of 64, so the pieces keep ending at different places within a block.
  EXPECT_EQ(md5_digest_hex(digestOf(std::string(1000000, 'a'), {4093})),
            "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, SeparateContextsDoNotShareState)
{
  Md5Context first;
  Md5Context second;
  md5_init(first);
  md5_init(second);
  md5_update(first, "message ", 8);
  md5_update(second, "a", 1);
  // The update of the other context lies between the two halves of this message, so a shared
  // buffer or length would spoil both digests.
  md5_update(first, "digest", 6);
  Md5Digest firstDigest;
  Md5Digest secondDigest;
  md5_final(firstDigest, first);
  md5_final(secondDigest, second);
  EXPECT_EQ(md5_digest_hex(firstDigest), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(md5_digest_hex(secondDigest), "0cc175b9c0f1b6a831c399e269772661");
}
