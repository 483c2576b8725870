// ConvertRtf2Txt: one RTF file into one Windows-1251 text file.
#include "txtextract/txtextract.h"

#include "txtextract/rtf/rtf_file.h"
#include "txtextract/rtf/rtf_parser.h"

namespace {

int convert(const char* source, const char* destination, TxtRtfProgressFn progress)
{
  cRtfFileReader reader;
  if (!reader.open(source)) return 0;
  cRtfFileWriter writer;
  if (!writer.create(destination)) return 0;
  const eRtfResult result = rtf_convert(reader, writer, progress);
  // On a failure the text written so far stays in the destination.
  const bool written = writer.close();
  return result == eRtfOk && written ? 1 : 0;
}

}  // namespace

int ConvertRtf2Txt(const char* source, const char* destination, TxtRtfProgressFn progress, void* /*unused*/)
{
  // Nothing may cross the C boundary, not even a failed allocation or the caller's exception.
  try {
    return convert(source, destination, progress);
  } catch (...) {
    return 0;
  }
}
