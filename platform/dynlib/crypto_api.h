// libcrypto as the Wi-Fi key and the module images use it: a table of the few functions they
// call, filled when the first digest needs it. libcrypto and what it loads so stay out of the
// program's start. Header-only, so that any library can use it without a link of its own.
#pragma once

#include "platform/dynlib/dynlib.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <cstdio>
#include <optional>

struct sCryptoApi {
  decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
  decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
  decltype(&::EVP_md5) EVP_md5;
  decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
  decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
  decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
  decltype(&::PKCS5_PBKDF2_HMAC_SHA1) PKCS5_PBKDF2_HMAC_SHA1;
};

#define DYNLIB_OPENSSL_TEXT(x) #x
#define DYNLIB_OPENSSL_SONAME(name, major) name DYNLIB_OPENSSL_TEXT(major)

// The sonames of the version the headers describe.
inline constexpr const char* kDynlibCryptoSoname = DYNLIB_OPENSSL_SONAME("libcrypto.so.", OPENSSL_VERSION_MAJOR);
inline constexpr const char* kDynlibSslSoname = DYNLIB_OPENSSL_SONAME("libssl.so.", OPENSSL_VERSION_MAJOR);

// The table of the library of that soname; empty when it or one of its functions is missing,
// which is told on stderr (the callers' error paths say what failed).
inline std::optional<sCryptoApi> dynlib_crypto_load(const char* soname)
{
  void* library = dynlib_open(soname);
  sCryptoApi api{};
  if (library && dynlib_bind(library, "EVP_MD_CTX_new", api.EVP_MD_CTX_new) &&
      dynlib_bind(library, "EVP_MD_CTX_free", api.EVP_MD_CTX_free) && dynlib_bind(library, "EVP_md5", api.EVP_md5) &&
      dynlib_bind(library, "EVP_DigestInit_ex", api.EVP_DigestInit_ex) &&
      dynlib_bind(library, "EVP_DigestUpdate", api.EVP_DigestUpdate) &&
      dynlib_bind(library, "EVP_DigestFinal_ex", api.EVP_DigestFinal_ex) &&
      dynlib_bind(library, "PKCS5_PBKDF2_HMAC_SHA1", api.PKCS5_PBKDF2_HMAC_SHA1)) {
    return api;
  }
  const char* reason = dlerror();
  std::fprintf(stderr, "dynlib: %s unusable: %s\n", soname, reason ? reason : "a function is missing");
  return std::nullopt;
}

// The process's table, loaded on the first call (thread-safe); null when the library is
// unusable, and then on every later call too. Plain pointers held in place: a digest may still
// run while the process ends.
inline const sCryptoApi* dynlib_crypto_api()
{
  static const std::optional<sCryptoApi> api = dynlib_crypto_load(kDynlibCryptoSoname);
  return api ? &*api : nullptr;
}
