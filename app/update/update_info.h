// The maker's update description: an XML file with one `update` element per device family,
// telling the newest program, system image and voice versions and where their packages lie.
// GetUpdate fetches it through the web client and reads the entry of one family.
#pragma once

#include <string>
#include <string_view>

// One family's entry of the update description.
struct UpdateInfo {
  std::string system_image_version;  // attributes of the `update` element, "" when absent
  std::string software_version;
  std::string babile_version;
  std::string babile_update_zip;     // package URLs, "" when absent
  std::string full_update_zip;
  std::string small_update_zip;
  std::string description;           // Windows-1251; each text followed by one blank
};

// The setting that holds the description's address, and its default.
constexpr const char* UPDATE_INFO_URL_KEY = "update_info_url";
constexpr const char* UPDATE_INFO_URL_DEFAULT = "https://update.quorvane.com/updates/kvra_updates.xml";
// The device family this program asks for.
constexpr const char* UPDATE_FAMILY = "302";

// Whether the address is an https URL (the scheme compared without case); update files are
// fetched only over verified TLS.
bool update_url_is_https(std::string_view url);

// Reads the family's entry from the description's body into `info`; true when the entry was
// found and names its full package. Entities are not substituted, nothing is loaded from the
// network, and a malformed body is logged and gives false.
bool ParseUpdateDescription(const std::string& body, const std::string& family, UpdateInfo& info);

// Fetches the description at `url` (https only) through the web client and reads the
// family's entry; false when it could not be fetched (logged) or read.
bool GetUpdate(const std::string& url, const std::string& family, UpdateInfo& info);
