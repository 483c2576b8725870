/*
 * Turns the registry model into ini text and back; SimpleIni handles the line syntax, the helpers
 * here the names and data. Writing gives each key of the model a section, with names passed
 * through escapeName and data through formatData. Reading undoes this with unescapeName and
 * parseValue and fills a new model in file order. The two directions have to change together,
 * since a form known only to the writer would be skipped on reading.
 */
#include "platform/registry/registry_ini.h"

#include "platform/registry/registry.h"
#include "platform/registry/registry_path.h"
#include "platform/registry/registry_text.h"

// Names and texts are handed over as UTF-8 already; this file instantiates the parser's code.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Names and paths are kept as UTF-8 exactly; case is handled by the model.
using cIniText = CSimpleIniCaseA;

// Stands for the empty name. A value really named "@" is written as %40, because @ is among the
// escaped characters, so the two do not collide.
constexpr char kDefaultValueName[] = "@";
// The percent sign is in the list so that a literal one cannot be read back as the start of an
// escape.
constexpr char kNameSpecials[] = "%=[]\";#@";

int hexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendHexByte(std::string& out, unsigned char byte, const char* digits)
{
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

// Inner blanks stay readable; the ini parser would trim those at either end.
std::string escapeName(std::string_view utf8)
{
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool outerBlank = c == ' ' && (i == 0 || i + 1 == utf8.size());
    // The control byte test has to come before strchr, which would match a zero byte at the
    // terminator of the list. Bytes from 0x80 up pass unchanged, so letters in UTF-8 stay
    // readable. Example: " a=b" becomes "%20a%3Db".
    if (byte < 0x20 || byte == 0x7F || outerBlank || std::strchr(kNameSpecials, c) != nullptr) {
      out += '%';
      appendHexByte(out, byte, "0123456789ABCDEF");
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescapeName(std::string_view text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two hexadecimal digits after it is kept as it stands, so "100%" reads
    // as "100%".
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
        hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Quotes inside the text are not escaped, because unquoteString takes off just the first and the
// last character. The enclosing quotes also keep blanks at either end from being trimmed by the
// parser.
std::string quoteString(const std::wstring& text)
{
  std::string out = "\"";
  for (const char c : regtext::toUtf8(text)) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20) {
      out += "\\x";
      appendHexByte(out, byte, "0123456789abcdef");
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::optional<std::wstring> unquoteString(std::string_view text)
{
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char kind = text[++i];
    if (kind == 'n') {
      out += '\n';
    } else if (kind == 'r') {
      out += '\r';
    } else if (kind == 'x' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
               hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      // Serves the doubled backslash and unknown escapes alike: the character after the backslash
      // stands for itself.
      out += kind;
    }
  }
  // Decoding waits until the escapes are undone, because \xHH stands for a byte of the UTF-8 text
  // and not for a character.
  return regtext::fromUtf8(out);
}

std::optional<std::vector<BYTE>> parseHexBytes(std::string_view text)
{
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<BYTE> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = hexDigit(text[i]);
    const int low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<BYTE>(high * 16 + low));
  }
  return bytes;
}

std::optional<DWORD> parseHexNumber(std::string_view text)
{
  // Eight digits fill the 32 bits of a DWORD; a ninth would push the first one out. Fewer digits
  // are accepted, so "2a" reads as 42.
  if (text.empty() || text.size() > 8) return std::nullopt;
  DWORD number = 0;
  for (const char c : text) {
    if (hexDigit(c) < 0) return std::nullopt;
    number = number * 16 + static_cast<DWORD>(hexDigit(c));
  }
  return number;
}

std::string formatData(const RegistryValue& value)
{
  // A REG_DWORD of any other size falls through to the general form, "hex(4):" and its bytes, so
  // its length survives.
  if (value.type == REG_DWORD && value.data.size() == sizeof(DWORD)) {
    DWORD number = 0;
    // The bytes are taken in the host's order: on a little-endian host 2A 00 00 00 is written as
    // dword:0000002a.
    std::memcpy(&number, value.data.data(), sizeof number);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", number);
    return text;
  }
  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
    const std::wstring text = registry_string_from_data(value.data.data(), value.data.size());
    return (value.type == REG_SZ ? "sz:" : "expand_sz:") + quoteString(text);
  }
  std::string out;
  if (value.type == REG_BINARY) {
    out = "hex:";
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    out = prefix;
  }
  for (const BYTE byte : value.data) appendHexByte(out, byte, "0123456789abcdef");
  return out;
}

std::optional<RegistryValue> parseValue(std::string_view text)
{
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view kind = text.substr(0, colon);
  const std::string_view data = text.substr(colon + 1);
  RegistryValue value;
  if (kind == "dword") {
    const std::optional<DWORD> number = parseHexNumber(data);
    if (!number) return std::nullopt;
    value.type = REG_DWORD;
    value.data.resize(sizeof(DWORD));
    std::memcpy(value.data.data(), &*number, sizeof(DWORD));
    return value;
  }
  if (kind == "sz" || kind == "expand_sz") {
    const std::optional<std::wstring> string = unquoteString(data);
    if (!string) return std::nullopt;
    value.type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
    value.data = registry_data_from_string(*string);
    return value;
  }
  std::optional<DWORD> type;
  if (kind == "hex") {
    type = REG_BINARY;
  } else if (kind.size() > 5 && kind.starts_with("hex(") && kind.back() == ')') {
    // The length check leaves at least one digit between the brackets: "hex(7)" has six
    // characters, so one character is taken from position 4. "hex()" has five and leaves `type`
    // unset, which refuses the value below.
    type = parseHexNumber(kind.substr(4, kind.size() - 5));
  }
  const std::optional<std::vector<BYTE>> bytes = parseHexBytes(data);
  if (!type || !bytes) return std::nullopt;
  value.type = *type;
  value.data = *bytes;
  return value;
}

std::string valueKeyName(const std::wstring& name)
{
  return name.empty() ? kDefaultValueName : escapeName(regtext::toUtf8(name));
}

std::wstring valueNameOfKey(const char* key)
{
  if (std::strcmp(key, kDefaultValueName) == 0) return {};
  return regtext::fromUtf8(unescapeName(key));
}

}  // namespace

std::string registry_ini_write(const cRegistryModel& model)
{
  cIniText ini(true);
  for (const auto& [folded, key] : model.keys()) {
    const std::string section = escapeName(regtext::toUtf8(key.path));
    // Creates the section on its own; without this a key that has no values would leave no trace
    // in the file.
    ini.SetValue(section.c_str(), nullptr, nullptr);
    for (const RegistryValue& value : key.values) {
      ini.SetValue(section.c_str(), valueKeyName(value.name).c_str(), formatData(value).c_str());
    }
  }
  std::string text;
  ini.Save(text);
  return text;
}

cRegistryModel registry_ini_read(const std::string& text)
{
  cRegistryModel model;
  cIniText ini(true);
  // Text that the parser refuses gives an empty model.
  if (ini.LoadData(text) < 0) return model;
  cIniText::TNamesDepend sections;
  ini.GetAllSections(sections);
  sections.sort(cIniText::Entry::LoadOrder());
  for (const cIniText::Entry& section : sections) {
    // Escapes are undone before the path is split into components. The empty path that canonical
    // gives for a section outside the roots makes the loop skip it.
    const std::wstring path = regpath::canonical(regtext::fromUtf8(unescapeName(section.pItem)));
    if (path.empty()) continue;
    model.createKey(path);
    cIniText::TNamesDepend names;
    ini.GetAllKeys(section.pItem, names);
    // SimpleIni lists names in its own sort order. RegEnumValue counts values in the order they
    // were first set, so the file's order is restored before they enter the model.
    names.sort(cIniText::Entry::LoadOrder());
    for (const cIniText::Entry& name : names) {
      std::optional<RegistryValue> value = parseValue(ini.GetValue(section.pItem, name.pItem, ""));
      if (!value) continue;
      value->name = valueNameOfKey(name.pItem);
      model.setValue(path, std::move(*value));
    }
  }
  return model;
}
