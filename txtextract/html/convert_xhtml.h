// The HTML and XHTML conversion as the zip conversion calls it: with a progress that it maps
// into its own share of the whole.
#pragma once

#include <functional>

// Called with a percentage (0..100); true asks the conversion to stop.
using TxtPercentFn = std::function<bool(int percent)>;

// Converts the Windows-1251 device path `source` into the text file `destination`, created or,
// with `append`, an existing file written from its end. With `xml` the source is the XML of a
// container, UTF-8 until it declares otherwise. 1 when the whole source was converted, 0 when
// a file could not be opened, read or written or the progress asked to stop (the destination
// keeps what was written). `progress` may be empty.
int xhtml_convert_file(const char* source, const char* destination, bool append, bool xml,
                       const TxtPercentFn& progress);
