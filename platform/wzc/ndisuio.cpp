// "UIO1:": answers the OID queries and sets the Wi-Fi manager makes for a managed interface.
#include "platform/wzc/ndisuio.h"

#include "platform/wince/cDeviceModel.h"
#include "platform/wzc/wzc_state.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Keeps no state of its own: each call looks the adapter up in the shared WZC state, so interfaces
// added or reset after the device was opened are seen.
class cNdisUioModel : public cDeviceModel {
public:
  // Returns a system error number, ERROR_SUCCESS for a handled request. The adapter's name is read
  // through the pointer in the header, so it must be NUL-terminated and valid during the call.
  DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override
  {
    returned = 0;
    if (in == nullptr || inSize < NDISUIO_OID_HEADER) return ERROR_INVALID_PARAMETER;
    NDISUIO_QUERY_OID request;
    std::memcpy(&request, in, NDISUIO_OID_HEADER);
    if (request.ptcDeviceName == nullptr) return ERROR_INVALID_PARAMETER;
    sWzcState& state = wzc_state();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto found = state.interfaces.find(request.ptcDeviceName);
    if (found == state.interfaces.end()) return ERROR_FILE_NOT_FOUND;
    sWzcInterface& adapter = found->second;
    // A scan only raises the counter; the listed networks stay as ndisuio_set_networks left them.
    // Sets of other OIDs end in ERROR_NOT_SUPPORTED below.
    if (code == IOCTL_NDISUIO_SET_OID_VALUE && request.Oid == OID_802_11_BSSID_LIST_SCAN) {
      ++adapter.scans;
      return ERROR_SUCCESS;
    }
    if (code != IOCTL_NDISUIO_QUERY_OID_VALUE) return ERROR_NOT_SUPPORTED;
    std::vector<uint8_t> data;
    if (request.Oid == OID_802_11_BSSID_LIST) {
      data = ndis_bssid_list(adapter.networks);
    } else if (request.Oid == OID_802_11_RSSI) {
      data.resize(4);
      std::memcpy(data.data(), &adapter.rssi, 4);
    } else {
      return ERROR_NOT_SUPPORTED;
    }
    // The answer goes where the request's data was, in the caller's one buffer.
    if (out == nullptr || outSize < NDISUIO_OID_HEADER + data.size()) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(static_cast<uint8_t*>(out) + NDISUIO_OID_HEADER, data.data(), data.size());
    // The header counts too: a signal answer gives NDISUIO_OID_HEADER + 4.
    returned = static_cast<DWORD>(NDISUIO_OID_HEADER + data.size());
    return ERROR_SUCCESS;
  }
};

}  // namespace

// Entries follow the 4-byte count without padding, so a reader steps by each Length. A network
// with 4 bytes of elements has ieLength 12 + 4 = 16 and Length 116 + 16 = 132, which makes a
// one-entry list 136 bytes.
std::vector<uint8_t> ndis_bssid_list(const std::vector<sNdisBss>& networks)
{
  std::vector<uint8_t> list(4, 0);
  const uint32_t count = static_cast<uint32_t>(networks.size());
  std::memcpy(list.data(), &count, 4);
  for (const sNdisBss& network : networks) {
    // Zeroed first, so that fields not set below go out as zeros.
    NDIS_WLAN_BSSID_EX_HEAD head{};
    const size_t ieLength = NDIS_FIXED_IES + network.elements.size();
    head.Length = static_cast<uint32_t>(sizeof head + ieLength);
    std::memcpy(head.MacAddress, network.bssid.data(), std::min<size_t>(6, network.bssid.size()));
    head.SsidLength = static_cast<uint32_t>(std::min<size_t>(32, network.ssid.size()));
    std::memcpy(head.Ssid, network.ssid.data(), head.SsidLength);
    head.Privacy = (network.capabilities & 0x10) != 0 ? 1 : 0;
    head.Rssi = network.rssi;
    head.InfrastructureMode = 1;
    head.IELength = static_cast<uint32_t>(ieLength);
    const size_t at = list.size();
    // The zero fill also supplies the timestamp and beacon interval, which are not written
    // afterwards.
    list.resize(at + head.Length, 0);
    std::memcpy(list.data() + at, &head, sizeof head);
    std::memcpy(list.data() + at + sizeof head + NDIS_CAPABILITIES_OFFSET, &network.capabilities, 2);
    if (!network.elements.empty()) {
      std::memcpy(list.data() + at + sizeof head + NDIS_FIXED_IES, network.elements.data(), network.elements.size());
    }
  }
  return list;
}

void ndisuio_register()
{
  // wzc_add_interface comes here for each interface, but the device is registered once per process
  // and wzc_reset leaves it registered.
  static std::once_flag once;
  std::call_once(once, [] {
    wince_register_device(L"UIO1:", [] { return std::make_shared<cNdisUioModel>(); });
  });
}

void ndisuio_set_networks(const std::wstring& adapter, std::vector<sNdisBss> networks, int rssi)
{
  sWzcState& state = wzc_state();
  std::lock_guard<std::mutex> guard(state.lock);
  // A new name creates the interface, so WZCEnumInterfaces lists it too; an existing one keeps its
  // preferred networks and scan count.
  sWzcInterface& entry = state.interfaces[adapter];
  entry.networks = std::move(networks);
  entry.rssi = rssi;
}


unsigned ndisuio_scan_count(const std::wstring& adapter)
{
  sWzcState& state = wzc_state();
  std::lock_guard<std::mutex> guard(state.lock);
  const auto found = state.interfaces.find(adapter);
  return found == state.interfaces.end() ? 0 : found->second.scans;
}
