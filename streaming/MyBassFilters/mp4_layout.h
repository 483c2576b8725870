// Which kind of MP4 a download is, told from its first top-level boxes: a fragmented file (a
// segment index or movie fragments, an empty sample table with fragment defaults) goes
// through the MP4 filter; a plain one (a movie whose sample table lists the samples, or media
// data before any movie: ffmpeg's default places the movie at the end) is played by the
// decoder as it is.
#pragma once

#include "streaming/bassfc/isobmff.h"

enum eMp4Layout {
  eMp4LayoutUnknown = 0,
  eMp4LayoutFragmented = 1,
  eMp4LayoutPlain = 2,
};

// Reads box headers from position 0 on, skipping over boxes it does not need (a seek, so the
// media data of a plain file is not read) and parsing only a movie box. Unknown when the
// first boxes decide nothing (too many of them, a header that cannot be read, a movie
// without samples and without fragment defaults).
eMp4Layout probeMp4Layout(isobmff::ByteSource& source);

const char* mp4LayoutName(eMp4Layout layout);
