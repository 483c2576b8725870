/*
 * Drives device models through the file calls CreateFile, ReadFile, WriteFile, DeviceIoControl and
 * CloseHandle, and checks both what reaches the model and what comes back. The fixture registers a
 * single model object under TST1:, so a test can act through a handle and then look at the state
 * left in that object. Errors are checked from three sources: the model's own return values, an
 * exception inside it, and names or handles that lead to no device.
 */
#include "platform/wince/tests/wince_test_threads.h"

#include "platform/wince/cDeviceModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// A small device: opens once at a time, echoes control code 1, asks for a larger buffer
// with code 2 as a storage query does, keeps the input pointer of code 3, reads "hello" and
// keeps what is written. Code 4 fails inside the model.
class cTestDevice : public cDeviceModel {
public:
  DWORD open(DWORD access, DWORD) override
  {
    // Refusing a second open gives the tests an error that comes from the model itself.
    if (m_open) return ERROR_ACCESS_DENIED;
    m_open = true;
    m_access = access;
    return ERROR_SUCCESS;
  }

  void close() override
  {
    m_open = false;
    // Counted rather than flagged, so that a test can tell one close from two.
    ++m_closes;
  }

  DWORD read(void* buffer, DWORD size, DWORD& done) override
  {
    const std::string data = "hello";
    // A short buffer gets a prefix: 16 bytes receive all 5 characters, 4 bytes would receive
    // "hell".
    done = std::min<DWORD>(size, static_cast<DWORD>(data.size()));
    std::memcpy(buffer, data.data(), done);
    return ERROR_SUCCESS;
  }

  DWORD write(const void* data, DWORD size, DWORD& done) override
  {
    m_written.append(static_cast<const char*>(data), size);
    done = size;
    return ERROR_SUCCESS;
  }

  DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override
  {
    switch (code) {
      case 1:
        // Checked before copying, so the echo cannot run past the output buffer.
        if (outSize < inSize) return ERROR_INSUFFICIENT_BUFFER;
        std::memcpy(out, in, inSize);
        returned = inSize;
        return ERROR_SUCCESS;
      case 2: {
        const DWORD needed = 40;
        // The needed size goes into the output although the call fails, which takes an output
        // buffer of at least 4 bytes. With 40 bytes or more only the count is reported and the
        // buffer stays as it was.
        if (outSize < needed) {
          std::memcpy(out, &needed, sizeof needed);
          returned = sizeof needed;
          return ERROR_INSUFFICIENT_BUFFER;
        }
        returned = needed;
        return ERROR_SUCCESS;
      }
      case 3:
        // Kept for comparing addresses only; it is not read through, and may outlive the block it
        // points to.
        m_lastIn = in;
        return inSize == 0 ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
      case 4:
        throw std::runtime_error("model fault");
      default:
        return cDeviceModel::ioControl(code, in, inSize, out, outSize, returned);
    }
  }

  bool m_open = false;
  DWORD m_access = 0;
  int m_closes = 0;
  std::string m_written;
  void* m_lastIn = nullptr;
};

// Each test gets a new model, since the fixture is built anew for each one.
class WinceDevices : public testing::Test {
protected:
  void SetUp() override
  {
    // The factory hands out the same object at every open, which is what lets the second open find
    // m_open set. It captures the fixture, so the name must be unregistered before the fixture
    // goes.
    wince_register_device(L"TST1:", [this] { return m_device; });
  }

  // The result is ignored because one test has already removed the name itself.
  void TearDown() override { wince_unregister_device(L"TST1:"); }

  HANDLE open(const wchar_t* name = L"TST1:")
  {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  std::shared_ptr<cTestDevice> m_device = std::make_shared<cTestDevice>();
};

}  // namespace

TEST_F(WinceDevices, OpenedDeviceAnswersReadWriteAndControlCalls)
{
  // Lower case on purpose: the name was registered as TST1: and must be found all the same.
  HANDLE device = open(L"tst1:");
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(m_device->m_access, GENERIC_READ | GENERIC_WRITE);

  char buffer[16] = {};
  DWORD count = 0;
  ASSERT_TRUE(ReadFile(device, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "hello");

  ASSERT_TRUE(WriteFile(device, "\x01\x02\x01\x02", 4, &count, nullptr));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(m_device->m_written, "\x01\x02\x01\x02");

  uint32_t pin = 46;
  uint32_t echoed = 0;
  // The value makes a round trip through the model, and the count is the 4 bytes it reported.
  ASSERT_TRUE(DeviceIoControl(device, 1, &pin, sizeof pin, &echoed, sizeof echoed, &count, nullptr));
  EXPECT_EQ(echoed, 46u);
  EXPECT_EQ(count, 4u);

  // An input pointer travels even with a size of 0, as parameter blocks are passed.
  uint8_t block[64] = {};
  EXPECT_TRUE(DeviceIoControl(device, 3, block, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(m_device->m_lastIn, block);

  EXPECT_TRUE(CloseHandle(device));
  // Closing the only handle must reach the model's close exactly once.
  EXPECT_EQ(m_device->m_closes, 1);
}

TEST_F(WinceDevices, FailedControlCallStillHandsBackWhatTheDeviceWrote)
{
  HANDLE device = open();
  uint8_t small[16] = {};
  DWORD returned = 0;
  // 16 bytes are fewer than the 40 needed, so the model fails the call, yet its 4 bytes of output
  // and its count must still arrive, or a caller could not learn what size to ask for.
  EXPECT_FALSE(DeviceIoControl(device, 2, nullptr, 0, small, sizeof small, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  uint32_t needed = 0;
  std::memcpy(&needed, small, sizeof needed);
  EXPECT_EQ(needed, 40u);
  EXPECT_EQ(returned, 4u);

  // The second step of such a query: the same call again with the size just learned.
  uint8_t large[40] = {};
  EXPECT_TRUE(DeviceIoControl(device, 2, nullptr, 0, large, sizeof large, &returned, nullptr));
  EXPECT_EQ(returned, 40u);
  CloseHandle(device);
}

TEST_F(WinceDevices, ErrorsOfTheDeviceAndOfTheHandleReachTheCaller)
{
  HANDLE device = open();
  // A valid handle of another kind, to show that being open is not enough: it must name a device.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  struct Case {
    const char* what;
    HANDLE handle;
    DWORD code;
    DWORD error;
  };
  // The first two errors arise in the device, one as a returned value and one as an exception; the
  // last two arise before any model is reached.
  const Case cases[] = {
      {"unknown control code", device, 99, ERROR_NOT_SUPPORTED},
      {"model throws", device, 4, ERROR_GEN_FAILURE},
      {"invalid handle", INVALID_HANDLE_VALUE, 1, ERROR_INVALID_HANDLE},
      {"event handle", event, 1, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the error left by the previous case cannot satisfy the check; the last two
    // cases expect the same one.
    SetLastError(ERROR_SUCCESS);
    uint32_t value = 0;
    EXPECT_FALSE(DeviceIoControl(c.handle, c.code, &value, sizeof value, &value, sizeof value, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
  }
  char buffer[4];
  // Starts at 7 so that the 0 expected below proves the failed read resets the count.
  DWORD count = 7;
  EXPECT_FALSE(ReadFile(event, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(event);
  CloseHandle(device);
}

TEST_F(WinceDevices, OpeningFailsForUnknownNamesAndWithTheDevicesOwnError)
{
  // This name has no registration here, so the failure comes from the lookup and not from a model.
  EXPECT_EQ(open(L"GPI1:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE first = open();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  // The name is found this time and the model refuses; its own error must come through unchanged.
  // Closing the first handle clears m_open, so the third open succeeds.
  EXPECT_EQ(open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(first);
  HANDLE again = open();
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_F(WinceDevices, UnregisteredNameCannotBeOpenedButOpenHandlesGoOn)
{
  HANDLE device = open();
  ASSERT_TRUE(wince_unregister_device(L"TST1:"));
  // The name is already gone, so a second removal reports failure.
  EXPECT_FALSE(wince_unregister_device(L"TST1:"));
  EXPECT_EQ(open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  char buffer[8];
  DWORD count = 0;
  // Unregistering removes only the name. The handle still reaches the model, which gives its 5
  // bytes for a buffer of 8, and is still closed once at the end.
  EXPECT_TRUE(ReadFile(device, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 5u);
  CloseHandle(device);
  EXPECT_EQ(m_device->m_closes, 1);
}

TEST(WinceDeviceModel, OperationsADeviceDoesNotOfferAreNotSupported)
{
  // Overrides nothing, so each answer below is the base class's own: opening succeeds, while
  // reading, writing and control calls are not supported.
  class cBareDevice : public cDeviceModel {};
  wince_register_device(L"LDC1:", [] { return std::make_shared<cBareDevice>(); });
  HANDLE device = CreateFile(L"LDC1:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  char buffer[4];
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(device, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(WriteFile(device, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(DeviceIoControl(device, 0x222F3C, nullptr, 0, buffer, 2, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  CloseHandle(device);
  // This test has no fixture to clean up after it, so it removes its name itself.
  wince_unregister_device(L"LDC1:");
}
