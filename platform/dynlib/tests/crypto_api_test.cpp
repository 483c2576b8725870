/*
 * Checks the digest functions reached through the libcrypto table, loaded at run time, against
 * published vectors. The key derivation and MD5 tests share the process's table from
 * dynlib_crypto_api and compare results as lower-case hex made by hexOf. The last test calls the
 * loader itself, because the shared table is filled once and its outcome then stays fixed.
 */
#include "platform/dynlib/crypto_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace crypto_api_test {
namespace {

// Writes the high four bits first and always two digits a byte, so that 0x0c gives "0c" and
// leading zeros survive the comparison.
std::string hexOf(const unsigned char* bytes, size_t count)
{
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

TEST(CryptoApi, Pbkdf2HmacSha1GivesTheRfc6070Vectors)
{
  const sCryptoApi* api = dynlib_crypto_api();
  ASSERT_NE(api, nullptr);
  struct sCase {
    // Password and salt are std::string with explicit lengths because the last case holds a NUL
    // inside each, where a C string would end early.
    std::string password;
    std::string salt;
    int iterations;
    const char* derived;
  };
  // RFC 6070, section 2 (the 16777216-iteration case left out for its run time).
  const sCase cases[] = {
      {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const sCase& c : cases) {
    // Two hex digits stand for one byte: 40 digits ask for 20 bytes, one SHA-1 output, while the
    // 50-digit case asks for 25 and so needs a second block.
    std::vector<unsigned char> out(std::string(c.derived).size() / 2);
    ASSERT_EQ(api->PKCS5_PBKDF2_HMAC_SHA1(c.password.data(), static_cast<int>(c.password.size()),
                                          reinterpret_cast<const unsigned char*>(c.salt.data()),
                                          static_cast<int>(c.salt.size()), c.iterations, static_cast<int>(out.size()),
                                          out.data()),
              1)
        << c.password;
    EXPECT_EQ(hexOf(out.data(), out.size()), c.derived) << c.password << " " << c.iterations;
  }
}

TEST(CryptoApi, Md5GivesTheRfc1321Vectors)
{
  const sCryptoApi* api = dynlib_crypto_api();
  ASSERT_NE(api, nullptr);
  struct sCase {
    const char* text;
    const char* digest;
  };
  // RFC 1321, appendix A.5.
  const sCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const sCase& c : cases) {
    EVP_MD_CTX* context = api->EVP_MD_CTX_new();
    ASSERT_NE(context, nullptr);
    // Room for the largest digest; EVP_DigestFinal_ex sets length to the bytes really written, 16
    // for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string text = c.text;
    // Fed in two pieces, as a file is read in blocks.
    const size_t half = text.size() / 2;
    EXPECT_EQ(api->EVP_DigestInit_ex(context, api->EVP_md5(), nullptr), 1);
    // The empty text gives two updates of 0 bytes, and "a" splits into 0 and 1.
    EXPECT_EQ(api->EVP_DigestUpdate(context, text.data(), half), 1);
    EXPECT_EQ(api->EVP_DigestUpdate(context, text.data() + half, text.size() - half), 1);
    EXPECT_EQ(api->EVP_DigestFinal_ex(context, digest, &length), 1);
    api->EVP_MD_CTX_free(context);
    EXPECT_EQ(hexOf(digest, length), c.digest) << '"' << c.text << '"';
  }
}

TEST(CryptoApi, MissingLibraryGivesNoTable)
{
  // dlopen gives null here, so the loader's && chain ends before any lookup.
  EXPECT_FALSE(dynlib_crypto_load("libcrypto-absent.so.3").has_value());
  // A library without the functions is refused as a whole.
  EXPECT_FALSE(dynlib_crypto_load("libm.so.6").has_value());
  // The real soname must still load, which shows that the refusals above depend on the library
  // named.
  EXPECT_TRUE(dynlib_crypto_load(kDynlibCryptoSoname).has_value());
}

}  // namespace
}  // namespace crypto_api_test
