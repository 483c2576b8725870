/*
 * Checks the conversion between GUIDs and their braced text in both directions, through
 * com_guid_to_string and com_guid_from_string and through StringFromGUID2, CLSIDFromString and
 * IIDFromString. One fixed identifier is the expected value for formatting, refusal and buffer
 * size, and fifty fresh ones test the round trip. The last tests pin numeric result codes and the
 * allocation rules of CoTaskMemAlloc and CoTaskMemFree.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const GUID kSapvox = {0x98FFDDD3, 0x9E26, 0x4FA7, {0xB8, 0xA6, 0x1E, 0x07, 0x31, 0x6A, 0xEA, 0xE0}};

TEST(ComGuid, FormatsInUpperCaseAndReadsEitherCase)
{
  EXPECT_EQ(com_guid_to_string(kSapvox), L"{98FFDDD3-9E26-4FA7-B8A6-1E07316AEAE0}");
  for (const wchar_t* text : {L"{98FFDDD3-9E26-4FA7-B8A6-1E07316AEAE0}",
                              L"{98ffddd3-9e26-4fa7-b8a6-1e07316aeae0}",
                              L"{98FFDDD3-9E26-4fa7-B8A6-1E07316AEAE0}"}) {
    GUID read {};
    ASSERT_TRUE(com_guid_from_string(text, read)) << text;
    EXPECT_TRUE(IsEqualGUID(read, kSapvox)) << text;
  }
}

TEST(ComGuid, RoundTripsRandomIdentifiers)
{
  for (int i = 0; i < 50; ++i) {
    GUID made {};
    ASSERT_EQ(CoCreateGuid(&made), S_OK);
    GUID read {};
    ASSERT_TRUE(com_guid_from_string(com_guid_to_string(made), read));
    EXPECT_TRUE(read == made);
  }
}

TEST(ComGuid, RefusesMalformedTextAndLeavesTheResult)
{
  const wchar_t* const kBad[] = {
      L"",
      L"98FFDDD3-9E26-4FA7-B8A6-1E07316AEAE0",      // no braces
      L"{98FFDDD3-9E26-4FA7-B8A6-1E07316AEAE}",     // a digit short
      L"{98FFDDD3-9E26-4FA7-B8A6-1E07316AEAE00}",   // a digit over
      L"{98FFDDD3-9E26-4FA7-B8A61-E07316AEAE0}",    // a dash misplaced
      L"{98FFDDD3-9E26-4FA7-B8A6-1E07316AEAEG}",    // not hexadecimal
      L"{98FFDDD3-9E26-4FA7-B8A6-1E07316AEAE0} ",   // trailing text
      L"{+8FFDDD3-9E26-4FA7-B8A6-1E07316AEAE0}",
  };
  for (const wchar_t* text : kBad) {
    // Starting from a known value shows that a refused text leaves the result untouched; a zeroed
    // GUID could not tell that from a cleared one.
    GUID read = kSapvox;
    EXPECT_FALSE(com_guid_from_string(text, read)) << text;
    EXPECT_TRUE(read == kSapvox);
    CLSID clsid {};
    EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
  }
  EXPECT_EQ(CLSIDFromString(nullptr, nullptr), E_INVALIDARG);
}

TEST(ComGuid, SystemFormsWriteWithinTheGivenSize)
{
  // 32 digits, 4 dashes and 2 braces make 38 characters, and the terminating null makes 39. A
  // buffer of 38 is therefore one short and gives 0.
  wchar_t text[39];
  EXPECT_EQ(StringFromGUID2(kSapvox, text, 38), 0);
  ASSERT_EQ(StringFromGUID2(kSapvox, text, 39), 39);
  EXPECT_EQ(std::wstring(text), L"{98FFDDD3-9E26-4FA7-B8A6-1E07316AEAE0}");
  IID iid {};
  ASSERT_EQ(IIDFromString(text, &iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, kSapvox));
  EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IClassFactory));
}

TEST(ComGuid, ResultCodesCarryTheSystemValues)
{
  EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
  EXPECT_EQ(static_cast<uint32_t>(SPERR_ALREADY_INITIALIZED), 0x80045002u);
  EXPECT_EQ(static_cast<uint32_t>(REGDB_E_CLASSNOTREG), 0x80040154u);
  // The Win32 code lands in the low 16 bits under 0x8007, so 2 becomes 0x80070002, while
  // ERROR_SUCCESS must stay S_OK.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002u));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

TEST(CoTaskMem, BlocksAreUsableDistinctAndFreedByTheOtherSide)
{
  // A request for zero bytes still gives a block of its own, which has to be freed like another.
  void* empty = CoTaskMemAlloc(0);
  void* other = CoTaskMemAlloc(0);
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(empty, other);
  auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) block[i] = static_cast<unsigned char>(i);
  // 4095 is 0x0FFF, and the narrowing to a byte keeps 0xFF.
  EXPECT_EQ(block[4095], 255);
  CoTaskMemFree(block);
  CoTaskMemFree(empty);
  CoTaskMemFree(other);
  CoTaskMemFree(nullptr);
}

}  // namespace
