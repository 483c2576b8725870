// The WZC stand-in: no managed interface unless one is added, preferred networks kept per
// interface, "UIO1:" answering scans, BSSID lists and the signal, and the event queue.
#include "platform/wzc/ndisuio.h"
#include "platform/wzc/wzc_events.h"
#include "platform/wzc/wzcapi.h"

#include "platform/wince/devices.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/msgqueue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The WZC state is one object for the whole process, so it is reset on both sides of each test;
// otherwise interfaces and injected errors would carry over into the next one.
class Wzc : public testing::Test {
protected:
  void SetUp() override { wzc_reset(); }
  void TearDown() override { wzc_reset(); }

  // One OID call on "UIO1:"; the data follows the request in the buffer.
  static BOOL oid(DWORD code, DWORD id, const wchar_t* adapter, std::vector<uint8_t>& buffer, DWORD& returned)
  {
    // The buffer must hold at least NDISUIO_OID_HEADER bytes, since the header is copied in
    // unchecked. It serves as input and output at once: the answer lands behind the header, over
    // whatever an earlier call left there.
    NDISUIO_QUERY_OID request{};
    request.Oid = id;
    request.ptcDeviceName = adapter;
    std::memcpy(buffer.data(), &request, NDISUIO_OID_HEADER);
    HANDLE device = CreateFile(L"UIO1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return FALSE;
    const BOOL ok = DeviceIoControl(device, code, buffer.data(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &returned, nullptr);
    // Callers read GetLastError() after this close, so their checks rely on a successful
    // CloseHandle leaving the error of DeviceIoControl in place.
    CloseHandle(device);
    return ok;
  }
};

}  // namespace

TEST_F(Wzc, InterfacesAndTheirPreferredNetworks)
{
  // The stale name shows that the call empties the vector even when there is no interface to list.
  std::vector<std::wstring> names{L"stale"};
  ASSERT_EQ(WZCEnumInterfaces(nullptr, &names), ERROR_SUCCESS);
  EXPECT_TRUE(names.empty());
  wzc_add_interface(L"WLAN1");
  ASSERT_EQ(WZCEnumInterfaces(nullptr, &names), ERROR_SUCCESS);
  ASSERT_EQ(names, std::vector<std::wstring>{L"WLAN1"});

  INTF_ENTRY_EX entry;
  entry.wszGuid = L"WLAN1";
  WZC_WLAN_CONFIG network{};
  network.SsidLength = 4;
  std::memcpy(network.Ssid, "Home", 4);
  entry.rdStSSIDList = {network};
  DWORD outFlags = 0;
  ASSERT_EQ(WZCSetInterfaceEx(nullptr, INTF_PREFLIST, &entry, &outFlags), ERROR_SUCCESS);
  EXPECT_EQ(outFlags, INTF_PREFLIST);
  // A fresh entry with only the name set, so the list checked below can only have come from the
  // query.
  INTF_ENTRY_EX read;
  read.wszGuid = L"WLAN1";
  ASSERT_EQ(WZCQueryInterfaceEx(nullptr, INTF_PREFLIST, &read, &outFlags), ERROR_SUCCESS);
  ASSERT_EQ(read.rdStSSIDList.size(), 1u);
  EXPECT_EQ(std::memcmp(read.rdStSSIDList[0].Ssid, "Home", 4), 0);
  EXPECT_EQ(wzc_preferred_networks(L"WLAN1").size(), 1u);

  read.wszGuid = L"WLAN9";
  EXPECT_EQ(WZCQueryInterfaceEx(nullptr, INTF_PREFLIST, &read, &outFlags), ERROR_FILE_NOT_FOUND);
  // The two injected errors are separate: this one touches the enumeration alone, the next one
  // both the query and the set.
  wzc_fail_enum(31);
  EXPECT_EQ(WZCEnumInterfaces(nullptr, &names), 31u);
  wzc_fail_interface_calls(32);
  // Back to a managed name, so that 32 is the injected error and not a failed lookup.
  read.wszGuid = L"WLAN1";
  EXPECT_EQ(WZCQueryInterfaceEx(nullptr, INTF_PREFLIST, &read, &outFlags), 32u);
  EXPECT_EQ(WZCSetInterfaceEx(nullptr, INTF_PREFLIST, &entry, &outFlags), 32u);
}

TEST_F(Wzc, NdisuioAnswersScansListsAndTheSignal)
{
  wzc_add_interface(L"WLAN1");
  // The network's own strength (-42) differs from the adapter's (-57), so the checks can tell the
  // list entry's Rssi from the answer to OID_802_11_RSSI. Capabilities 0x10 has bit 4 set, which
  // must come out as Privacy 1.
  ndisuio_set_networks(L"WLAN1", {{{1, 2, 3, 4, 5, 6}, "Home", -42, 0x10, {48, 2, 1, 0}}}, -57);
  std::vector<uint8_t> buffer(NDISUIO_OID_HEADER + 4096, 0);
  DWORD returned = 0;
  ASSERT_TRUE(oid(IOCTL_NDISUIO_SET_OID_VALUE, OID_802_11_BSSID_LIST_SCAN, L"WLAN1", buffer, returned));
  EXPECT_EQ(ndisuio_scan_count(L"WLAN1"), 1u);

  ASSERT_TRUE(oid(IOCTL_NDISUIO_QUERY_OID_VALUE, OID_802_11_BSSID_LIST, L"WLAN1", buffer, returned));
  const uint8_t* data = buffer.data() + NDISUIO_OID_HEADER;
  uint32_t count = 0;
  std::memcpy(&count, data, 4);
  EXPECT_EQ(count, 1u);
  NDIS_WLAN_BSSID_EX_HEAD head;
  // Copied out instead of cast, because the entry starts 4 bytes into the data, behind the count.
  std::memcpy(&head, data + 4, sizeof head);
  EXPECT_EQ(head.Length, sizeof head + NDIS_FIXED_IES + 4);
  EXPECT_EQ(head.IELength, NDIS_FIXED_IES + 4);
  EXPECT_EQ(head.Rssi, -42);
  EXPECT_EQ(head.Privacy, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head.Ssid), head.SsidLength), "Home");
  // The low byte of the capabilities, at 4 + 116 + 10 = 130 in the data; the first element byte
  // follows the fixed part at 132.
  EXPECT_EQ(data[4 + sizeof head + NDIS_CAPABILITIES_OFFSET], 0x10);
  EXPECT_EQ(data[4 + sizeof head + NDIS_FIXED_IES], 48);
  EXPECT_EQ(returned, NDISUIO_OID_HEADER + 4 + head.Length);

  ASSERT_TRUE(oid(IOCTL_NDISUIO_QUERY_OID_VALUE, OID_802_11_RSSI, L"WLAN1", buffer, returned));
  int32_t rssi = 0;
  std::memcpy(&rssi, buffer.data() + NDISUIO_OID_HEADER, 4);
  EXPECT_EQ(rssi, -57);

  // "UIO1:" itself still opens; it is the lookup of the unmanaged adapter name that fails.
  EXPECT_FALSE(oid(IOCTL_NDISUIO_QUERY_OID_VALUE, OID_802_11_RSSI, L"WLAN2", buffer, returned));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Leaves 8 bytes for an answer of 4 + 132 = 136, so the list is refused as a whole, not cut
  // short.
  std::vector<uint8_t> tiny(NDISUIO_OID_HEADER + 8, 0);
  EXPECT_FALSE(oid(IOCTL_NDISUIO_QUERY_OID_VALUE, OID_802_11_BSSID_LIST, L"WLAN1", tiny, returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(Wzc, EventsReachTheQueuesReader)
{
  // The closing TRUE opens the reading end. It is opened before the post, because wzc_post_event
  // closes its own writing end before it returns.
  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, WZC_EVENT_QUEUE_MESSAGES,
                          sizeof(WZC_EVENT_RECORD), TRUE};
  HANDLE reader = CreateMsgQueue(WZC_EVENT_QUEUE_NAME, &options);
  ASSERT_NE(reader, nullptr);
  WZC_EVENT_RECORD event{};
  event.code = 6;
  std::strcpy(event.ssid, "Home");
  event.number = 2;
  ASSERT_TRUE(wzc_post_event(event));
  WZC_EVENT_RECORD read{};
  DWORD bytes = 0;
  DWORD flags = 0;
  // A time-out of 0 means the record must already be queued by the time wzc_post_event has
  // returned.
  ASSERT_TRUE(ReadMsgQueue(reader, &read, sizeof read, &bytes, 0, &flags));
  EXPECT_EQ(bytes, 584u);
  EXPECT_EQ(read.code, 6);
  EXPECT_STREQ(read.ssid, "Home");
  EXPECT_EQ(read.number, 2u);
  CloseMsgQueue(reader);
}
