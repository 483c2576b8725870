// ConvertXHTML2Txt: the source in 512-byte blocks through the stripper, the progress after each.
#include "txtextract/html/convert_xhtml.h"

#include "txtextract/html/html_stripper.h"
#include "txtextract/frame/table_file.h"
#include "txtextract/txtextract.h"

#include <string>

namespace {

constexpr size_t kBlock = 512;

int convert(cTableFile& source, cTableFile& destination, bool xml, const TxtPercentFn& progress)
{
  if (progress && progress(0)) return 0;
  const uint64_t size = source.size();
  cHtmlStripper stripper(xml);
  std::string text;
  char block[kBlock];
  uint64_t done = 0;
  for (size_t got; (got = source.read(block, sizeof block)) > 0;) {
    done += got;
    text.clear();
    stripper.feed(block, got, text);
    if (!destination.write(text.data(), text.size())) return 0;
    // A source that grew while it was read is still at most complete.
    if (progress && progress(done >= size ? 100 : static_cast<int>(done * 100 / size))) return 0;
  }
  text.clear();
  stripper.finish(text);
  return destination.write(text.data(), text.size()) ? 1 : 0;
}

}  // namespace

int xhtml_convert_file(const char* source, const char* destination, bool append, bool xml,
                       const TxtPercentFn& progress)
{
  cTableFile in;
  if (!in.open(source, cTableFile::eRead)) return 0;
  cTableFile out;
  if (!out.open(destination, append ? cTableFile::eWriteExisting : cTableFile::eCreate)) return 0;
  const int result = convert(in, out, xml, progress);
  // A text whose last bytes could not be written is not complete.
  return out.close() ? result : 0;
}

int ConvertXHTML2Txt(const char* source, const char* destination, int append, TxtProgressFn progress)
{
  try {
    TxtPercentFn percent;
    if (progress != nullptr) {
      percent = [progress](int value) {
        unsigned char cancel = 0;
        progress(value, &cancel);
        return cancel != 0;
      };
    }
    return xhtml_convert_file(source, destination, append != 0, false, percent);
  } catch (...) {
    // Nothing may cross the library's C edge.
    return 0;
  }
}
