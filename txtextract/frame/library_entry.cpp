// What the library sets up when the process loads it; the loader is never told of a failure.
#include "txtextract/frame/zip_file_functions.h"

#include <libxml/parser.h>

namespace {

zlib_filefunc64_def g_zipFileFunctions{};

// Runs while the library loads, before any export can be called: the table is complete before
// it is read, and libxml2's global state is made ready once, on the loading thread.
__attribute__((constructor)) void txtextractLoaded()
{
  fill_fopen64_filefunc(&g_zipFileFunctions);
  g_zipFileFunctions.opaque = nullptr;
  xmlInitParser();
}

}  // namespace

const zlib_filefunc64_def& txt_zip_file_functions() { return g_zipFileFunctions; }
