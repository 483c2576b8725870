// DAISY 3: the package names the SMIL files in reading order and the NCX, which holds the
// navigation map and the page list.
#include "txtextract/daisy/convert_daisy.h"

#include "app/text/codepage.h"
#include "app/text/speakable_cp1251.h"
#include "txtextract/daisy/conversion_run.h"
#include "txtextract/daisy/daisy3_reader.h"
#include "txtextract/daisy/daisy_texts.h"
#include "txtextract/daisy/nav_builder.h"
#include "txtextract/daisy/nav_writer.h"
#include "txtextract/daisy/smil_loader.h"
#include "txtextract/frame/host_callbacks.h"

#include <exception>
#include <string>
#include <vector>

namespace {

// What a failure is about: " Файл " and the speakable name of the package or of the NCX.
std::string aboutFile(const std::string& name) { return daisy_text(eDaisyTextFile) + daisy_speakable(name); }

bool convertBook(const std::string& source, const std::string& destination, const cHostLongOperation& operation,
                 std::string& errorText)
{
  std::string readBuffer;  // the text of each file in turn
  std::vector<std::string> smilPaths;
  std::string ncxReference;
  if (!ReadDaisy3Package(source, smilPaths, ncxReference, errorText, readBuffer)) {
    errorText += aboutFile(source);
    return false;
  }

  // The NCX is read before the SMIL files, so that they keep only the anchors that its links
  // name; its failure still comes after theirs, as the book's files are checked in that order.
  DaisyBookMeta meta;
  NavEntryMap entries;
  std::string ncxError;
  bool ncxRead = false;
  std::exception_ptr ncxException;
  try {
    ncxRead = ReadDaisy3Ncx(source, ncxReference, meta, entries, ncxError, readBuffer);
  } catch (...) {
    ncxException = std::current_exception();
  }
  const DaisyLinkTargets targets = ncxRead ? daisy_link_targets(entries) : DaisyLinkTargets();
  SmilClipList clips;
  std::string refused;
  for (const std::string& path : smilPaths) {
    if (!LoadSmil(path, clips, errorText, readBuffer, &targets, &refused)) {
      errorText += aboutFile(source);
      return false;
    }
  }
  if (!DaisyCheckRefusedAudio(clips, refused, errorText)) return false;
  operation.progress(10, 100);
  if (ncxException != nullptr) std::rethrow_exception(ncxException);
  if (!ncxRead) {
    errorText = ncxError + aboutFile(speakable_name_cp1251(ncxReference));
    return false;
  }

  const auto progress = [&operation](size_t index, size_t count) {
    operation.progress(static_cast<unsigned>(20 + 80 * index / count), 100);
  };
  return WriteDaisyNavigationFile(meta, clips, entries, destination, false, progress, errorText);
}

}  // namespace

int ConvertDaisy3(const char* source, const char* destination, char* errorText, int errorSize)
{
  const cHostLongOperation operation;
  return daisy_run_conversion(
      [&](std::string& error) { return convertBook(source, destination, operation, error); }, errorText, errorSize);
}
