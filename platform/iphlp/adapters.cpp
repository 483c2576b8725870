// The adapter list the board simulator publishes, read back in the IP helper's layout.
#include "platform/iphlp/address_changes.h"
#include "platform/iphlp/iphlpapi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// IF_TYPE_IEEE80211: every adapter of the device is a Wi-Fi one.
constexpr UINT kWirelessType = 71;

struct sAdapter {
  std::string name;
  std::string address;
  std::string gateway;
  // Given when the adapter is added and kept through later address changes; one that is removed
  // and added again gets a new number.
  DWORD index;
};

// The lock guards the list and the counter. The list keeps the order in which adapters were first
// published, and GetAdaptersInfo reports them in that order.
struct cAdapterTable {
  std::mutex lock;
  std::vector<sAdapter> adapters;
  DWORD nextIndex = 1;
};

cAdapterTable& table()
{
  // Never deleted, so the table stays usable for code that still runs while the process exits.
  static cAdapterTable* const instance = new cAdapterTable;
  return *instance;
}

// Longer texts cannot be held by the record; they are cut, as the fields are fixed.
template <size_t N>
void copyText(char (&field)[N], const std::string& text)
{
  const size_t count = std::min(text.size(), N - 1);
  memcpy(field, text.data(), count);
  field[count] = '\0';
}

// The list is published without masks, so one is derived: link-local addresses (169.254.x.x) get a
// 16-bit network, others a 24-bit one.
std::string maskFor(const std::string& address)
{
  return address.rfind("169.254.", 0) == 0 ? "255.255.0.0" : "255.255.255.0";
}

void fill(IP_ADAPTER_INFO& info, const sAdapter& adapter)
{
  // Clears whatever the caller's buffer held, so fields not set below, such as the hardware
  // address and the Next links of the address lists, read as zero or null.
  info = IP_ADAPTER_INFO{};
  info.ComboIndex = adapter.index;
  info.Index = adapter.index;
  copyText(info.AdapterName, adapter.name);
  copyText(info.Description, adapter.name);
  info.Type = kWirelessType;
  info.DhcpEnabled = 1;
  const std::string address = adapter.address.empty() ? "0.0.0.0" : adapter.address;
  copyText(info.IpAddressList.IpAddress.String, address);
  copyText(info.IpAddressList.IpMask.String, adapter.address.empty() ? "0.0.0.0" : maskFor(address));
  copyText(info.GatewayList.IpAddress.String, adapter.gateway.empty() ? "0.0.0.0" : adapter.gateway);
  copyText(info.GatewayList.IpMask.String, "255.255.255.255");
  // Points into the record itself; a copy of the record would still point at the original's
  // address.
  info.CurrentIpAddress = &info.IpAddressList;
}

}  // namespace

DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapters, ULONG* size)
{
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  cAdapterTable& all = table();
  std::lock_guard<std::mutex> guard(all.lock);
  // Tested before the buffer, so even a size query with a null buffer gets ERROR_NO_DATA when the
  // list is empty.
  if (all.adapters.empty()) return ERROR_NO_DATA;
  const ULONG needed = static_cast<ULONG>(all.adapters.size() * sizeof(IP_ADAPTER_INFO));
  if (adapters == nullptr || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  for (size_t i = 0; i < all.adapters.size(); ++i) {
    fill(adapters[i], all.adapters[i]);
    // The links point into the caller's buffer and hold only while it stays in place.
    adapters[i].Next = i + 1 < all.adapters.size() ? &adapters[i + 1] : nullptr;
  }
  return ERROR_SUCCESS;
}

void iphlp_set_adapter(const std::string& name, const std::string& address, const std::string& gateway)
{
  {
    cAdapterTable& all = table();
    std::lock_guard<std::mutex> guard(all.lock);
    const auto found = std::find_if(all.adapters.begin(), all.adapters.end(),
                                    [&](const sAdapter& adapter) { return adapter.name == name; });
    if (found != all.adapters.end()) {
      // Changed in place, so the adapter keeps its position and index.
      found->address = address;
      found->gateway = gateway;
    } else {
      all.adapters.push_back(sAdapter{name, address, gateway, all.nextIndex++});
    }
  }
  // Called after the lock is released and the list is updated: a woken reader can take the lock in
  // GetAdaptersInfo and finds the new state. Setting the same values again also counts as a
  // change.
  iphlp_address_list_changed();
}

bool iphlp_remove_adapter(const std::string& name)
{
  {
    cAdapterTable& all = table();
    std::lock_guard<std::mutex> guard(all.lock);
    const auto kept = std::remove_if(all.adapters.begin(), all.adapters.end(),
                                     [&](const sAdapter& adapter) { return adapter.name == name; });
    // Nothing matched, so no request is woken.
    if (kept == all.adapters.end()) return false;
    all.adapters.erase(kept, all.adapters.end());
  }
  iphlp_address_list_changed();
  return true;
}

void iphlp_reset()
{
  // Remembers whether anything is removed, since the wake has to wait until the lock is released.
  // The index counter is not set back.
  bool had = false;
  {
    cAdapterTable& all = table();
    std::lock_guard<std::mutex> guard(all.lock);
    had = !all.adapters.empty();
    all.adapters.clear();
  }
  if (had) iphlp_address_list_changed();
}
