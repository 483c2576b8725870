// ConvertRtf2Txt: one RTF file into one Windows-1251 text file.
#include "txtextract/txtextract.h"

#include "app/win32any/io_path.h"
#include "txtextract/rtf/rtf_file.h"
#include "txtextract/rtf/rtf_parser.h"

#include <string>

namespace {

int convert(const char* source, const char* destination, TxtRtfProgressFn progress)
{
  if (source == nullptr || destination == nullptr) return 0;
  std::string sourcePath;
  std::string destinationPath;
  if (!io_host_path(source, sourcePath) || !io_host_path(destination, destinationPath)) return 0;
  cRtfFileReader reader;
  if (!reader.open(sourcePath)) return 0;
  cRtfFileWriter writer;
  if (!writer.create(destinationPath)) return 0;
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
