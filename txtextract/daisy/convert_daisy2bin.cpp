// The conversion export: the source's name tells the DAISY version.
#include "txtextract/daisy/convert_daisy.h"
#include "txtextract/daisy/nav_writer.h"
#include "txtextract/txtextract.h"

#include <cerrno>
#include <string_view>

namespace {

// Books on older discs name their files in capitals ("NCC.HTML", ".OPF").
bool endsWithNoCase(std::string_view text, std::string_view tail)
{
  if (text.size() < tail.size()) return false;
  text = text.substr(text.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != tail[i]) return false;
  }
  return true;
}

}  // namespace

namespace {

int convertByName(const char* source, const char* destination, char* errorText, int errorSize)
{
  if (source == nullptr || destination == nullptr) return 0;
  const std::string_view path(source);
  if (path.size() >= 5 && endsWithNoCase(path, ".opf")) return ConvertDaisy3(source, destination, errorText, errorSize);
  if (endsWithNoCase(path, "ncc.html")) return ConvertDaisy202(source, destination, errorText, errorSize);
  return 0;
}

}  // namespace

int ConvertDaisy2BIN(const char* source, const char* destination, char* errorText, int errorSize)
{
  daisy_nav_full_reset();
  const int converted = convertByName(source, destination, errorText, errorSize);
  // The host tells a full card from other failures by errno, as a C call would.
  if (converted == 0) errno = daisy_nav_met_full_card() ? ENOSPC : 0;
  return converted;
}
