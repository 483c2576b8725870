// The simulator's NFC commands: tags of each kind brought into the field (alone or several at
// once) and taken away. Texts take the rest of the line, blanks and UTF-8 included.
#include "platform/board/control/sim_device_commands.h"

#include "platform/board/nfc/cNfcControllerModel.h"
#include "platform/board/nfc/ndef_encoder.h"

#include <atomic>
#include <cctype>
#include <optional>
#include <sstream>

namespace {

// The most NDEF bytes a simulated Type 2 tag holds: its READ addresses 256 blocks of 4 bytes,
// of which the header takes 16 and the TLV's head and terminator 4 more.
constexpr size_t kMaxNdef = 1000;

struct sName {
  const char* name;
  uint16_t value;
};

constexpr sName kAuthNames[] = {
    {"open", kWscAuthOpen},          {"wpa", kWscAuthWpaPersonal},
    {"shared", kWscAuthShared},      {"wpa-enterprise", kWscAuthWpaEnterprise},
    {"wpa2-enterprise", kWscAuthWpa2Enterprise}, {"wpa2", kWscAuthWpa2Personal},
};

constexpr sName kEncryptionNames[] = {
    {"none", kWscEncryptionNone}, {"wep", kWscEncryptionWep},         {"tkip", kWscEncryptionTkip},
    {"aes", kWscEncryptionAes},   {"aes/tkip", kWscEncryptionAesTkip},
};

template <size_t N>
std::optional<uint16_t> lookup(const sName (&names)[N], const std::string& word)
{
  for (const sName& entry : names) {
    if (word == entry.name) return entry.value;
  }
  return std::nullopt;
}

std::string trim(const std::string& text)
{
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// Splits off the first word; the rest is trimmed.
std::pair<std::string, std::string> firstWord(const std::string& text)
{
  const std::string t = trim(text);
  const size_t end = t.find_first_of(" \t");
  if (end == std::string::npos) return {t, {}};
  return {t.substr(0, end), trim(t.substr(end))};
}

int hexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex bytes, blanks and colons between them allowed.
std::optional<std::vector<uint8_t>> hexBytes(const std::string& text)
{
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ':') continue;
    if (hexDigit(c) < 0) return std::nullopt;
    digits.push_back(c);
  }
  if (digits.empty() || digits.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(hexDigit(digits[i]) << 4 | hexDigit(digits[i + 1])));
  }
  return out;
}

std::optional<std::array<uint8_t, 6>> bluetoothAddress(const std::string& text)
{
  if (text.size() != 17) return std::nullopt;
  for (size_t i = 2; i < 17; i += 3) {
    if (text[i] != ':') return std::nullopt;
  }
  const std::optional<std::vector<uint8_t>> bytes = hexBytes(text);
  if (!bytes || bytes->size() != 6) return std::nullopt;
  std::array<uint8_t, 6> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// A fresh 7-byte UID (NXP's manufacturer byte first), different for every tag made.
std::vector<uint8_t> nextUid()
{
  static std::atomic<uint32_t> serial{1};
  const uint32_t n = serial++;
  return {0x04, 0x5A, 0x31, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
          static_cast<uint8_t>(n)};
}

// One tag from its description ("text ...", "speak ...", "wifi ...", "bt ...", "raw ...");
// the error reply when it is not one.
std::optional<std::vector<uint8_t>> tagContent(const std::string& description, std::string& error)
{
  const auto [kind, rest] = firstWord(description);
  if (kind == "text" || kind == "speak") {
    if (rest.empty()) {
      error = "ERR empty text";
      return std::nullopt;
    }
    return ndef_message({kind == "text" ? ndef_text_record(rest) : ndef_speak_record(rest)});
  }
  if (kind == "wifi") {
    std::istringstream in(rest);
    std::string auth;
    std::string encryption;
    std::string key;
    in >> auth >> encryption >> key;
    std::string ssid;
    std::getline(in, ssid);
    ssid = trim(ssid);
    const std::optional<uint16_t> authValue = lookup(kAuthNames, auth);
    const std::optional<uint16_t> encryptionValue = lookup(kEncryptionNames, encryption);
    if (!authValue || !encryptionValue || key.empty() || ssid.empty() || ssid.size() > 32 || key.size() > 64) {
      error = "ERR usage: wifi <auth> <encryption> <key|-> <ssid>";
      return std::nullopt;
    }
    return ndef_message({ndef_wifi_record(ssid, *authValue, *encryptionValue, key == "-" ? std::string() : key)});
  }
  if (kind == "bt") {
    const auto [address, name] = firstWord(rest);
    const std::optional<std::array<uint8_t, 6>> bytes = bluetoothAddress(address);
    if (!bytes) {
      error = "ERR bad address";
      return std::nullopt;
    }
    return ndef_message({ndef_bluetooth_record(*bytes, name)});
  }
  if (kind == "raw") {
    std::optional<std::vector<uint8_t>> bytes = hexBytes(rest);
    if (!bytes) error = "ERR bad hex";
    return bytes;
  }
  error = "ERR unknown tag kind";
  return std::nullopt;
}

std::string fieldReply(size_t count)
{
  if (count == 0) return "OK no tag in the field";
  return "OK " + std::to_string(count) + (count == 1 ? " tag" : " tags") + " in the field";
}

} // namespace

std::string sim_nfc_command(cNfcControllerModel& controller, const std::string& arguments)
{
  const auto [verb, rest] = firstWord(arguments);
  if (verb == "remove") {
    controller.removeTags();
    return fieldReply(0);
  }
  if (verb == "status") return fieldReply(controller.tagCount());

  // "tags A ; B" brings several tags at once; any other verb is one tag's kind.
  std::vector<std::string> descriptions;
  if (verb == "tags") {
    std::string part;
    std::istringstream in(rest);
    while (std::getline(in, part, ';')) descriptions.push_back(trim(part));
    if (descriptions.size() < 2) return "ERR usage: tags <tag> ; <tag>";
  } else if (verb == "text" || verb == "speak" || verb == "wifi" || verb == "bt" || verb == "raw") {
    descriptions.push_back(trim(arguments));
  } else {
    return "ERR unknown command";
  }

  std::vector<cNfcControllerModel::sTag> tags;
  for (const std::string& description : descriptions) {
    std::string error;
    std::optional<std::vector<uint8_t>> ndef = tagContent(description, error);
    if (!ndef) return error;
    if (ndef->size() > kMaxNdef) return "ERR tag too large";
    tags.push_back(cNfcControllerModel::sTag{nextUid(), std::move(*ndef)});
  }
  const size_t count = tags.size();
  controller.presentTags(std::move(tags));
  return fieldReply(count);
}
