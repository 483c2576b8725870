// OPML lists of feeds: the "rss" outlines directly below the body become entries.
#pragma once

#include "internet/playlist/M3uPlaylist.h"

#include <istream>
#include <string>

// The attributes of one outline element, by the attribute names.
struct OpmlOutline {
  std::string type;
  std::string text;
  std::string description;
  std::string htmlUrl;
  std::string language;
  std::string title;
  std::string version;
  std::string xmlUrl;
};

// Reads an OPML document without network access, DTD loading or entity substitution. The
// head's title names the playlist; each outline of type "rss" that is a direct child of a body
// element becomes an entry (type as written, url = xmlUrl, name and author = title); nested
// outlines are not read. False when the text is no XML with an "opml" root. `context` is the
// caller's and is not used by the reading.
bool OpmlParse(void* context, M3uPlaylist& playlist, std::istream& text);
