/*
 * Exercises the plain file helpers on a temporary device root: writing a string to a formatted
 * path, counted reads, writes and seeks on system handles, and the free-space queries for the two
 * cards. The free-space answers depend on overrides and on an environment variable that belong to
 * the whole process, so those tests put them back before they end.
 */
#include "app/win32any/plain_files.h"

#include "app/win32any/tests/io_test_support.h"
#include "app/win32any/win_handles.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(WriteStringToFile, WritesTheTextAsTheWholeFile)
{
  cTempDeviceRoot root;
  // The old content is longer than the "x" written over it, so a write that did not cut the file
  // short would leave a tail behind.
  root.writeFile("/Internal Card/RUNTIME/w3.txt", "previous content");
  struct WriteCase {
    std::string text;
    int number;
    bool result;
  };
  const WriteCase cases[] = {
      {"hello", 1, true},
      {"", 2, false},  // the empty file is there, but nothing was written
      {"x", 3, true},
  };
  for (const WriteCase& c : cases) {
    EXPECT_EQ(write_string_to_file(c.text, "/Internal Card/RUNTIME/w%d.txt", c.number), c.result)
        << c.number;
    const std::string device = "/Internal Card/RUNTIME/w" + std::to_string(c.number) + ".txt";
    EXPECT_TRUE(root.exists(device));
    EXPECT_EQ(root.readFile(device), c.text);
  }
}

TEST(WriteStringToFile, RefusesAFormattedPathLongerThan259)
{
  cTempDeviceRoot root;
  // The folder part is 15 bytes and the name 244, together exactly 259. The "x" in the second
  // format makes it 260, and the call is refused.
  const std::string name259(259 - std::string("/Internal Card/").size(), 'n');
  EXPECT_TRUE(write_string_to_file("a", "/Internal Card/%s", name259.c_str()));
  EXPECT_FALSE(write_string_to_file("a", "/Internal Card/%sx", name259.c_str()));
  // A missing folder is not created on the way; the write fails.
  EXPECT_FALSE(write_string_to_file("a", "/Internal Card/nofolder/%s", "f.txt"));
}

TEST(PlainHandles, WideOpenCountedTransferAndSeek)
{
  cTempDeviceRoot root;
  const std::wstring path = L"/Internal Card/\u0417\u0430\u043f\u0438\u0441\u044c.dat";
  HANDLE file = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(file_create_for_write_w(&file, path, CREATE_ALWAYS));
  EXPECT_EQ(file_write_count(file, "0123456789", 10), 10);
  // Asking for zero bytes returns 0 even with a null buffer and a handle opened for writing.
  EXPECT_EQ(file_read_count(file, nullptr, 0), 0);
  EXPECT_TRUE(file_close_handle(file));
  EXPECT_EQ(root.readFile("/Internal Card/" + kRecordUtf8 + ".dat"), "0123456789");

  ASSERT_TRUE(file_open_for_read_w(&file, path));
  uint64_t position = 0;
  // Four bytes back from the end of ten is position 6, so the read of eight bytes below gets just
  // the four that are left, "6789".
  EXPECT_TRUE(file_seek64(file, -4, FILE_END, &position));
  EXPECT_EQ(position, 6u);
  char buffer[8] = {};
  EXPECT_EQ(file_read_count(file, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // The handle was opened for reading, so a write reports -1, not a count of 0.
  EXPECT_EQ(file_write_count(file, "x", 1), -1);
  SetLastError(ERROR_SUCCESS);
  // A target before the start of the file is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(file_seek64(file, -100, FILE_BEGIN, &position));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(file_close_handle(file));

  // The handle is one of the system's: CloseHandle releases it, and then it names nothing.
  ASSERT_TRUE(file_open_for_read_w(&file, path));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(file_read_count(file, buffer, 1), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(file_close_handle(file));

  EXPECT_FALSE(file_open_for_read_w(&file, L"/Internal Card/none"));
  // A failed open overwrites the closed handle still held in the variable, so a caller cannot go
  // on using the old value.
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FreeBytes, ComesFromTheMappedCardsAndIsZeroForAMissingOne)
{
  cTempDeviceRoot root;
  EXPECT_GT(internal_card_free_bytes(), 0u);
  EXPECT_GT(external_card_free_bytes(), 0u);
  root.remove("/External Card");
  EXPECT_EQ(external_card_free_bytes(), 0u);
}

TEST(FreeBytes, TheExternalCardAnswersTheOverrideUntilItIsRemoved)
{
  cTempDeviceRoot root;
  // Setting an override returns the one it replaces: nothing the first time, 12345 when it is
  // cleared below.
  EXPECT_EQ(external_card_free_bytes_override(12345u), std::nullopt);
  EXPECT_EQ(external_card_free_bytes(), 12345u);
  root.remove("/External Card");
  // The override wins even with the card gone; once it is cleared, the missing card answers 0.
  EXPECT_EQ(external_card_free_bytes(), 12345u);
  EXPECT_EQ(external_card_free_bytes_override(std::nullopt), std::optional<uint64_t>(12345u));
  EXPECT_EQ(external_card_free_bytes(), 0u);
}

TEST(FreeBytes, TheInternalCardAnswersTheOverrideThenTheEnvironmentThenTheFileSystem)
{
  cTempDeviceRoot root;
  // A value inherited from the surrounding environment would otherwise answer in place of the file
  // system.
  unsetenv("VOCAMOR_INTERNAL_FREE_BYTES");
  ASSERT_GT(internal_card_free_bytes(), 0u);

  // Read at every call, so a running program sees a changed value at once; a value that is
  // not a whole decimal number of bytes leaves the answer to the file system.
  const struct {
    const char* value;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"1073741823", 1073741823u},
      {"0", 0u},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"12 MB", std::nullopt},
      {"-5", std::nullopt},
  };
  for (const auto& c : cases) {
    setenv("VOCAMOR_INTERNAL_FREE_BYTES", c.value, 1);
    const uint64_t answer = internal_card_free_bytes();
    if (c.bytes) {
      EXPECT_EQ(answer, *c.bytes) << c.value;
    } else {
      // The value one above the 64-bit maximum must be rejected, not clamped to that maximum, and
      // text such as "12 MB" must not be read as 12 or 0.
      EXPECT_TRUE(answer > 0 && answer != UINT64_MAX) << c.value;
    }
  }

  setenv("VOCAMOR_INTERNAL_FREE_BYTES", "5000", 1);
  // With both set, the override's 42 hides the environment's 5000, which shows again once the
  // override is cleared.
  EXPECT_EQ(internal_card_free_bytes_override(uint64_t{42}), std::nullopt);
  EXPECT_EQ(internal_card_free_bytes(), 42u);
  EXPECT_EQ(internal_card_free_bytes_override(std::nullopt), std::optional<uint64_t>(42));
  EXPECT_EQ(internal_card_free_bytes(), 5000u);
  unsetenv("VOCAMOR_INTERNAL_FREE_BYTES");
  EXPECT_NE(internal_card_free_bytes(), 5000u);
}

}  // namespace
