#include "connectivity/otk/otk_card.h"

#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/host_stat.h"

namespace {

enum eOtkEntry { eOtkEntryMissing, eOtkEntryFolder, eOtkEntryFile };

// A path whose attributes cannot be read counts as present only when the file layer's report
// of the failure says so; its kind is then unknown, and it stands for what the caller asks.
eOtkEntry entryKind(const char* path, eOtkEntry unknownKind)
{
  bool present = false;
  const unsigned attributes = io_query_attributes(path, eIoReportQuietMissing, true, &present);
  if (attributes == INVALID_FILE_ATTRIBUTES) return present ? unknownKind : eOtkEntryMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? eOtkEntryFolder : eOtkEntryFile;
}

}  // namespace

int OtkGetCardMode()
{
  if (entryKind("/External Card", eOtkEntryFolder) != eOtkEntryFolder) return eOtkCardNone;
  if (entryKind(kOtkFolder, eOtkEntryFolder) != eOtkEntryFolder) return eOtkCardNone;
  if (entryKind("/External Card/OTK/esp32flash", eOtkEntryFile) == eOtkEntryFile) return eOtkCardReflash;
  return eOtkCardTest;
}
