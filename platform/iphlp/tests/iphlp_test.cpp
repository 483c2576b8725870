/*
 * Exercises the adapter list and the address-change requests together, through their public calls.
 * Tests publish or remove adapters on the simulator's side, then read the list back or look at
 * whether an event was set or a blocked call returned. The adapter table and the start-up count
 * are shared by the whole process, so the fixture empties the one and balances the other around
 * each of its tests. The last test runs without the fixture because it needs the count to begin at
 * zero.
 */
#include "platform/iphlp/iphlpapi.h"
#include "platform/iphlp/winsock.h"

#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/waits.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <future>
#include <string>
#include <vector>

namespace {

// Upper limit for waits that should succeed, so a lost wake fails the test instead of hanging it.
// Waits that should time out use 0.
constexpr DWORD kBoundMs = 5000;

// Copies of the texts of one record, so they outlive the buffer they were read from.
struct sSeen {
  std::string name, address, mask, gateway;
};

// Reads the list in the usual two calls: the first, without a buffer, is refused but sets the
// size, and the second fills a buffer of that size. An empty list comes back as an empty vector.
std::vector<sSeen> readAdapters()
{
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return {};
  std::vector<unsigned char> buffer(size);
  auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (GetAdaptersInfo(first, &size) != ERROR_SUCCESS) return {};
  std::vector<sSeen> seen;
  // Follows Next rather than counting records, so the links are tested too.
  for (const IP_ADAPTER_INFO* at = first; at != nullptr; at = at->Next)
    seen.push_back({at->AdapterName, at->IpAddressList.IpAddress.String, at->IpAddressList.IpMask.String,
                    at->GatewayList.IpAddress.String});
  return seen;
}

// Starts each test with no adapters and with Winsock started once.
class IpHelper : public ::testing::Test {
protected:
  void SetUp() override
  {
    iphlp_reset();
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override
  {
    // Undoes the start of SetUp; a count left above zero would break the test that expects Winsock
    // not to be started.
    WSACleanup();
    iphlp_reset();
  }

  // A socket with a pending change request on a new auto-reset event.
  std::pair<SOCKET, HANDLE> armed()
  {
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Auto-reset, initially unset: a successful wait consumes the signal, so a later timeout shows
    // that the event was not set again.
    const HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // May be a local, since WSAIoctl keeps only the event handle and not the record.
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD returned = 0;
    EXPECT_EQ(WSAIoctl(socket, SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, &returned, &overlapped, nullptr),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSA_IO_PENDING);
    return {socket, event};
  }
};

TEST_F(IpHelper, ListsAdaptersInOrderWithAddressMaskAndGateway)
{
  ULONG size = 0;
  // With no adapter the answer is ERROR_NO_DATA even for a null buffer, not a request for a larger
  // one.
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);

  iphlp_set_adapter("ESP8266 DEVICE 1", "192.168.0.7", "127.0.0.1:8080");
  iphlp_set_adapter("USB MODEM", "169.254.3.4", "");
  auto seen = readAdapters();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "ESP8266 DEVICE 1");
  EXPECT_EQ(seen[0].address, "192.168.0.7");
  EXPECT_EQ(seen[0].mask, "255.255.255.0");
  EXPECT_EQ(seen[0].gateway, "127.0.0.1:8080");
  EXPECT_EQ(seen[1].address, "169.254.3.4");
  EXPECT_EQ(seen[1].mask, "255.255.0.0");
  EXPECT_EQ(seen[1].gateway, "0.0.0.0");

  // A change keeps the adapter's place; removal takes it out.
  iphlp_set_adapter("ESP8266 DEVICE 1", "10.0.0.2", "10.0.0.1");
  seen = readAdapters();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].address, "10.0.0.2");
  EXPECT_TRUE(iphlp_remove_adapter("ESP8266 DEVICE 1"));
  EXPECT_FALSE(iphlp_remove_adapter("ESP8266 DEVICE 1"));
  seen = readAdapters();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "USB MODEM");
}

TEST_F(IpHelper, SmallBufferAsksForTheSizeNeeded)
{
  iphlp_set_adapter("ESP8266 DEVICE 1", "192.168.0.7", "192.168.0.1");
  // One byte short of a single record, the largest size that must still be refused.
  std::vector<unsigned char> small(sizeof(IP_ADAPTER_INFO) - 1);
  ULONG size = static_cast<ULONG>(small.size());
  EXPECT_EQ(GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(small.data()), &size), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, sizeof(IP_ADAPTER_INFO));
}

TEST_F(IpHelper, EveryPendingRequestIsWokenOnceByAChange)
{
  auto [first, firstEvent] = armed();
  auto [second, secondEvent] = armed();
  // Arming alone must not set the event.
  EXPECT_EQ(WaitForSingleObject(firstEvent, 0), WAIT_TIMEOUT);

  iphlp_set_adapter("ESP8266 DEVICE 1", "192.168.0.7", "192.168.0.1");
  EXPECT_EQ(WaitForSingleObject(firstEvent, kBoundMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(secondEvent, kBoundMs), WAIT_OBJECT_0);

  // Not re-armed: the next change wakes nobody.
  iphlp_remove_adapter("ESP8266 DEVICE 1");
  // Waiting 0 ms is enough, as events are set before iphlp_remove_adapter returns.
  EXPECT_EQ(WaitForSingleObject(firstEvent, 0), WAIT_TIMEOUT);

  EXPECT_EQ(closesocket(first), 0);
  EXPECT_EQ(closesocket(second), 0);
  CloseHandle(firstEvent);
  CloseHandle(secondEvent);
}

TEST_F(IpHelper, ClosedSocketDropsItsRequest)
{
  auto [closed, closedEvent] = armed();
  // The socket left open is the control: its event shows that the change was delivered, so the
  // other's timeout means its request was dropped.
  auto [open, openEvent] = armed();
  EXPECT_EQ(closesocket(closed), 0);
  iphlp_set_adapter("ESP8266 DEVICE 1", "192.168.0.7", "192.168.0.1");
  EXPECT_EQ(WaitForSingleObject(openEvent, kBoundMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(closedEvent, 0), WAIT_TIMEOUT);
  closesocket(open);
  CloseHandle(closedEvent);
  CloseHandle(openEvent);
}

TEST_F(IpHelper, ResetWakesOnlyWhenAnAdapterWasThere)
{
  auto [socket, event] = armed();
  // The list is already empty after SetUp, so this is no change and the request stays pending for
  // the next call.
  iphlp_reset();
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  iphlp_set_adapter("ESP8266 DEVICE 1", "192.168.0.7", "192.168.0.1");
  EXPECT_EQ(WaitForSingleObject(event, kBoundMs), WAIT_OBJECT_0);
  closesocket(socket);
  CloseHandle(event);
}

TEST_F(IpHelper, BlockingRequestReturnsAtTheNextChangeOrWhenItsSocketCloses)
{
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
  auto changed = std::async(std::launch::async, [socket] {
    // Without an overlapped record the call blocks until a change and then returns 0.
    return WSAIoctl(socket, SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
  });
  // The change is repeated until the waiter has seen one, since it may start waiting late.
  while (changed.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    iphlp_set_adapter("ESP8266 DEVICE 1", "192.168.0.7", "192.168.0.1");
  EXPECT_EQ(changed.get(), 0);

  auto ended = std::async(std::launch::async, [socket] {
    const int result = WSAIoctl(socket, SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
    // Read in the thread that made the call, because the last error is kept per thread.
    return std::make_pair(result, WSAGetLastError());
  });
  // Whether the close comes before the wait starts or during it, the wait ends with an error.
  closesocket(socket);
  const auto [result, error] = ended.get();
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_NE(error, 0);
}

// Uses no fixture, so the first calls meet a start-up count of zero.
TEST(Winsock, RefusesRequestsBeforeStartUpAndOtherCodes)
{
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(WSAIoctl(socket, SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);

  WSADATA data{};
  // Version 1.0 is below the lowest accepted, 1.1, and must not raise the count.
  EXPECT_NE(WSAStartup(MAKEWORD(1, 0), &data), 0);
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  // A second start brings the count to 2, so below two clean-ups succeed and the third fails.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(WSAIoctl(socket, 0x1234, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(closesocket(socket), 0);
  // The code is now valid but the descriptor is closed, so the call must fail at once, with an
  // error other than that for a wrong code.
  EXPECT_EQ(WSAIoctl(socket, SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_NE(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

}  // namespace
