// Opening and reading a document: it is identified by its content, converted once into a
// sentence database (again when the database is missing, changed or outdated, or the encoding
// was changed), and read aloud from the stored character offset.
#include "books/docdb/cBookDocDb.h"

#include "app/hooks/help_context.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "platform/encdetect/encoding_detect.h"
#include "app/win32any/file_descriptor.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "documents/convrows/conv_space.h"
#include "documents/front/GetDocConverter.h"
#include "documents/sentencedb/sentence_db_full.h"
#include "platform/wince/lasterror.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "sound/docread/cSynthFileDb.h"
#include "sound/docread/docread_hooks.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/player/PlayResult.h"
#include "sound/waits/SoundLoopThread.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/media/cMedia.h"

#include <vector>

namespace {

constexpr int kDetectBytes = 4096;
constexpr const char* kHelpContext = "CTXID_TEXT_FILES";

// The keys that end a preparation or a conversion and stay pending for the caller.
bool isBreakKey(int key)
{
  return key == eScanStop || key == eScanJoystickDown || key == eScanJoystickUp || key == eScanJoystickLeft ||
         key == eScanJoystickRight;
}

// The command of the key that interrupted the preparation.
int keyCommand(int key)
{
  switch (key) {
    case eScanJoystickDown: return ePlayKeyDown;
    case eScanJoystickUp: return ePlayKeyUp;
    case eScanJoystickLeft: return ePlayKeyPrevious;
    case eScanJoystickRight: return ePlayKeyNext;
    default: return ePlayStop;
  }
}

// Whether the converted database exists: 1 yes, 0 no, -1 it could not be examined.
int convertedDbExists(const std::string& path)
{
  if (win_get_file_attributes_a(path.c_str()) != INVALID_FILE_ATTRIBUTES) return 1;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
  io_report_win32_error(path.c_str(), eIoReportAll, nullptr, "GetFileAttributesA", true);
  return -1;
}

}  // namespace

void cBookDocDb::onReadingProgress(int kind, int32_t offset, void* book, int)
{
  auto* reader = static_cast<cBookDocDb*>(book);
  if (kind != eSynthProgressMoved || !reader->placeDue()) return;
  cStackElementMp3Doc place = *reader->currentLocation();
  place.offset_ = offset;
  reader->saveBookAndVolumePosition(&place);
}

int cBookDocDb::onConvertProgress(int percent, void* book)
{
  const int key = kbd_pending_key();
  if (isBreakKey(key)) return 1;
  if (key != 0) kbd_take_pending_key();
  auto* reader = static_cast<cBookDocDb*>(book);
  if (percent != -1 && reader) reader->progress_sound_->setPercent(percent);
  return 0;
}

int cBookDocDb::detectTextEncoding()
{
  std::string path;
  currentLocation()->fullPath(path);
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, path.c_str(), OPEN_EXISTING, eIoReportAll) != 1) return -1;
  std::vector<char> bytes(kDetectBytes);
  DWORD got = 0;
  const int read = f_read(file, bytes.data(), kDetectBytes, &got, eIoReportQuietNoData);
  f_close(file);
  // A short read is the normal case of a small file.
  if (read != 1 && read != 0) return -1;
  if (got == 0) return eWin1251;
  const int detected = cu_detect_encoding(bytes.data(), got);
  return detected == 0 ? eWin1251 : detected;
}

int cBookDocDb::convertDocument(const std::string& source, const std::string& converted, int formatCode,
                                const char* converterName)
{
  cStackElementMp3Doc* location = currentLocation();
  SayMessageOrSignal("MSGID_ENC_WAIT", true);
  progress_sound_->start();
  cDocDbNavigator navigator(docread_firmware_build());
  int result = navigator.convert(source, converted, location->encoding_, onConvertProgress, this, formatCode);
  progress_sound_->stop();
  sdlog_message("%s: convert '%s' gave %d", "cBookDocDb::prepareDocument", source.c_str(), result);
  // A document read as no text at all (a code page or markup the converter could not read)
  // is no success, whatever the converter answered.
  if ((result == 0 || result == 4) && cSynthFileDb().getLastOffset(converted) <= 0) {
    sdlog_error("%s: '%s' gave no text", "cBookDocDb::prepareDocument", source.c_str());
    result = 3;
  }
  switch (result) {
    case 0:
      navigator.writeConverterVersion(converted, converterName);
      SayMessageOrSignal("MSGID_SUCCESSFULLY", true);
      break;
    case 4: break;
    case 1:
      SayMessageOrSignal("MSGID_CANCELLED_1", true);
      delete_file(converted, eIoReportQuietMissing, true);
      return 0;
    case 6:
      SayMessageOrSignal("MSGID_FILE_FORMAT_UNKN", true);
      SayTextCp1251(source.c_str());
      delete_file(converted, eIoReportQuietMissing, true);
      return -1;
    default:
      // A card short of room is said as such: the user can free it and try again.
      if (conv_space_exhausted())
        SayMessageOrSignal("MSGID_LOW_SPACE", true);
      else if (sentence_db_met_full_card())
        SayMessageOrSignal("MSGID_LOW_CARD_SPACE", true);
      SayMessageOrSignal("MSGID_CONVERSION_ERROR", true);
      delete_file(converted, eIoReportQuietMissing, true);
      return -1;
  }
  uint64_t size = 0;
  if (get_file_size64(converted, &size, eIoReportAll, true) != 1) return -1;
  location->converted_size_ = static_cast<int>(size);
  cDbStorageRtm::getInstance()->saveDocParams(location->guid_, location->encoding_, static_cast<unsigned>(size));
  return 1;
}

int cBookDocDb::prepareDocument(bool force)
{
  if (isBreakKey(kbd_pending_key())) return 0;
  if (kbd_pending_key() != 0) kbd_get_key_nowait(0, false);
  progress_sound_->setPercent(0);

  cStackElementMp3Doc* location = currentLocation();
  std::string source;
  location->fullPath(source);
  if (location->guid_.empty() && !documentIdentity(source, location->guid_)) return -1;

  const char* converterName = nullptr;
  uint32_t converterVersion = 0;
  const int formatCode = GetDocConverter(source, &converterName, &converterVersion);
  int encoding = 0;
  unsigned convertedSize = 0;
  if (cDbStorageRtm::getInstance()->loadDocParams(location->guid_, encoding, convertedSize)) {
    location->encoding_ = encoding;
    location->converted_size_ = static_cast<int>(convertedSize);
  } else {
    location->converted_size_ = 0;
    location->encoding_ = formatCode == eDocFormatTxt ? detectTextEncoding() : formatCode + kFormatEncodingBase;
    if (location->encoding_ < 0) return -1;
  }

  const std::string converted = convertedDbPath(location->guid_);
  if (create_dir_tree_a(converted.c_str(), true, eIoReportAll, true) != 1) return -1;
  if (convertedDbExists(converted) < 0) return -1;

  cDocDbNavigator navigator(docread_firmware_build());
  const int current = navigator.isConvertedDbCurrent(converted, static_cast<uint32_t>(location->converted_size_),
                                                     converterName, converterVersion);
  if (current < 0) {
    AloudError();
    AloudStop(false);
    return -1;
  }
  if (current > 0 && !force) return 1;
  return convertDocument(source, converted, formatCode, converterName);
}

int cBookDocDb::play()
{
  const int prepared = prepareDocument(false);
  if (prepared == 0) {
    const int key = kbd_get_key(0, false);
    if (!kbd_handle_lock_key(key, 0)) return keyCommand(key);
  } else if (prepared < 0) {
    return ePlayError;
  }

  cKbdHelpContextGuard help(kHelpContext, "cBookDocDb::play");
  cStackElementMp3Doc* location = currentLocation();
  const std::string converted = convertedDbPath(location->guid_);
  if (convertedDbExists(converted) != 1) sdlog_assert_failed(__FILE__, __LINE__, "is_file(filename.c_str()) == 1");

  cSynthFileDb reader;
  reader.setProgressCallback(onReadingProgress, this);
  const int result = reader.play(converted, location->offset_, pass_by_);
  if (result == ePlayFragmentCompleted && reader.readFailed()) {
    // A database that fails while reading is no end of the document: keep the place. It is
    // damaged (a power cut while it was written), so the next reading converts it again
    // rather than failing at the same sentence every time.
    location->offset_ = reader.offset();
    syncBookmarkPosition();
    location->converted_size_ = 0;
    if (!cDbStorageRtm::getInstance()->saveDocParams(location->guid_, location->encoding_, 0))
      sdlog_error("%s: the damaged conversion of %s stays marked current", "cBookDocDb::play", converted.c_str());
    return ePlayError;
  }
  if (result != ePlayError) location->offset_ = reader.offset();
  if (result == ePlayFragmentCompleted) {
    const int rewind = kbd_get_rewind_ms();
    if (rewind < 0) return ePlayRewindBackward;
    if (rewind > 0) return ePlayRewindForward;
    // The run loop goes on to the next document or says the reading is complete, and says
    // "Stop" itself when the user stopped: nothing more is said here.
    location->offset_ = 0;
  }
  syncBookmarkPosition();
  return result;
}

int cBookDocDb::loadBookForMedia(cMedia& media)
{
  root_.reset();
  current_file_ = nullptr;
  cBookDocDb copy(*this);
  if (!media.initMedia(false)) return -1;
  sdlog_message("%s: invoke new_book.loadVolumePos(media %s)", "cBookDocDb::loadBookForMedia",
                media.getRoot().c_str());
  std::string storedPath;
  unsigned storedOffset = 0;
  const bool stored = cDbStorageRtm::getInstance()->readLastDocForCard(media.getGuid(), lastPlayedTable(),
                                                                       "path", storedPath, storedOffset);
  return openMediaInCopy(copy, media, stored ? &storedPath : nullptr, static_cast<int>(storedOffset),
                         {"cBookDocDb::loadBookForMedia", media.getRoot(), "cBookDocDb::loadBookForMedia"});
}
