/*
 * Recognises web addresses by their scheme, with one template serving both narrow and wide text.
 */
#include "sound/bassio/url_path.h"

namespace {

template <typename Char>
bool startsWithNoCase(const Char* text, const char* prefix)
{
  for (; *prefix; ++text, ++prefix) {
    Char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<Char>(c - 'A' + 'a');
    // A text shorter than the prefix stops here, as its terminating zero differs from the prefix
    // character, so nothing beyond it is read.
    if (c != static_cast<Char>(*prefix)) return false;
  }
  return true;
}

template <typename Char>
bool isUrl(const Char* text)
{
  return text && (startsWithNoCase(text, "http://") || startsWithNoCase(text, "https://"));
}

}  // namespace

bool IsUrlPath(const char* text)
{
  return isUrl(text);
}

bool IsUrlPath(const wchar_t* text)
{
  return isUrl(text);
}
