// The RTF reader: follows the nesting of groups with a bounded stack, throws away destinations
// that carry no body text, decodes hexadecimal characters, skips binary data and writes every
// other text byte as it stands, so that a document in code page 1251 gives Windows-1251 text.
#pragma once

#include "txtextract/txtextract.h"

class cRtfFileReader;
class cRtfFileWriter;

enum eRtfResult {
  eRtfOk = 0,
  eRtfUnmatchedClose = 1,     // a closing brace without an open group
  eRtfTooDeep = 2,            // more than RTF_MAX_GROUP_DEPTH nested groups
  eRtfUnclosedGroup = 3,      // the file ended inside a group
  eRtfBadHexDigit = 4,
  eRtfEndInControlWord = 7,   // the file ended right after a backslash
  eRtfCancelled = 8,          // through the progress callback
  eRtfReadFailed = 9,
  eRtfWriteFailed = 10,
};

constexpr int RTF_MAX_GROUP_DEPTH = 100;

// Converts the whole source into text on the destination. `progress`, when given, hears 0 first
// and then the percentage read before every 512th byte; a cancel byte set by it ends the run.
eRtfResult rtf_convert(cRtfFileReader& source, cRtfFileWriter& destination, TxtRtfProgressFn progress);
