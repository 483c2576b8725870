// The base addresses of the outside services the program talks to, one row each. A deployment
// (or a test) overrides a row with a string value under HKEY_LOCAL_MACHINE
// "SOFTWARE\VOCAMOR\Services"; the request paths follow the base. Read on every call, so a
// changed value applies to the next request.
#pragma once

#include <string>

enum eService {
  eServiceCatalog,        // the catalogue service's HTTPS base
  eServiceLinkProxy,      // the catalogue's link proxy, plain HTTP base
  eServiceSntp,           // the network time server's host name
  eServiceTimeReference,  // the site whose Date header is the fallback clock
  eServiceMakerSecond,    // the maker's second service host (HTTPS base)
  eServiceVideoSite,      // the video service's web site: URLs holding its host are MP4 audio
  eServiceYandexMusic,    // the music search site (HTTPS base); its host is also its external domain
  eServiceVritme,         // the scraped music search site (HTTPS base)
  eServiceMp3VcDefault,   // the scraped music site used when the catalogue names none
  eServiceLimeHd,         // the TV archive service (HTTPS base)
  eServiceLimeHdAppId,    // the TV archive's Android application id, sent in its user agent
  eServiceSpeechRecognition,  // the speech recognition service (HTTPS base)
  eServiceDaisyAnnotation,    // the book annotation service of DAISY Online libraries (HTTP base, port 83)
  eServiceBookshelfMarker,    // six characters of the host name of the library service that has a bookshelf entry
  eServiceCount
};

// The registry value name and the default of a row.
const char* serviceValueName(eService service);
const char* serviceDefault(eService service);

// The row's base: the registry value when set and not empty, else the default. No trailing
// "/" is added or removed.
std::string serviceAddress(eService service);

// The host of the row's base (between the scheme and the first "/", ":" or "?"); the whole
// value when it has no scheme.
std::string serviceHost(eService service);

// The catalogue's host, which the host rule of the web client compares with.
std::string catalogHost();
