// Reading a UTF-8 text through a temporary converted document in the program's TMP folder.
#include "sound/docread/cSynthFileDbSimplified.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "platform/encdetect/encoding_detect.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "platform/clock/clock.h"
#include "platform/devroot/devroot.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/waits/SoundLoopThread.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kFunction = "cSynthFileDbSimplified::playStringAsDocfileUtf8";
// Device path; its names are ASCII, so the Windows-1251 form is the same text.
const char* const kTmpFolder = "/Internal Card/RUNTIME/TMP";
const char* const kSoundsFolder = "/Internal Card/sounds";
constexpr size_t kMaxTmpPath = 260;
constexpr int kConverterTxt = 1;
constexpr int kStatusCancelled = 1;
constexpr int kStatusNothingToRead = 4;
constexpr int kReadMode = 7;

// A new empty file "<prefix>XXXXXX" in the host folder, only this user may read it; its host
// path, or empty (errno set) on failure. The descriptor is handed out open.
std::string makeTemporary(const std::string& hostFolder, const char* prefix, int& fd)
{
  // mkstemp writes the chosen name over the six X characters, so the string must be a writable one
  // of our own.
  std::string path = hostFolder + "/" + prefix + "XXXXXX";
  fd = ::mkstemp(path.data());
  return fd < 0 ? std::string() : path;
}

// The device path of a temporary file made in the TMP folder.
std::string devicePath(const std::string& hostPath)
{
  // The part from the last slash on is kept, so a host file ending in "/txtAb12Cd" becomes
  // "/Internal Card/RUNTIME/TMP/txtAb12Cd". The host path must contain a slash, or substr throws.
  return std::string(kTmpFolder) + hostPath.substr(hostPath.rfind('/'));
}

// Writes all of `text`; false on a short or failed write. Closes the descriptor.
bool writeSource(int fd, const std::string& text)
{
  size_t written = 0;
  int error = 0;
  // One write may take only part of the text: if 4096 of 10000 bytes go out, the next round starts
  // at 4096 with 5904 left. An empty text skips the loop and succeeds.
  while (written < text.size()) {
    const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
    // A signal that interrupts the call before anything is written is no failure; the same part is
    // tried again.
    if (put < 0 && errno == EINTR) continue;
    // A result of 0 also ends the loop, which would otherwise go round for ever without progress.
    if (put <= 0) {
      error = errno;
      break;
    }
    written += static_cast<size_t>(put);
  }
  // Closing happens after a failed write too, and a failing close spoils the result, since the
  // system may report a write error only then.
  const bool closed = ::close(fd) == 0;
  sdlog_debug("%s: WriteFile result=%d written=%u expected=%u error=%u", kFunction,
              written == text.size() ? 1 : 0, static_cast<unsigned>(written),
              static_cast<unsigned>(text.size()), static_cast<unsigned>(error));
  return closed && written == text.size();
}

}  // namespace

cSynthFileDbSimplified::cSynthFileDbSimplified(const char* helpId)
    : m_helpId(helpId ? helpId : ""), m_progressSound(std::make_unique<SoundLoopThread>(nullptr, kSoundsFolder))
{
  m_progressSound->setMethod(eProgressSounds);
}

cSynthFileDbSimplified::~cSynthFileDbSimplified() = default;

int cSynthFileDbSimplified::playStringAsDocfileUtf8(const std::string& utf8)
{
  sdlog_debug("%s: begin bytes=%u", kFunction, static_cast<unsigned>(utf8.size()));
  const std::string folder = devroot_host_path(kTmpFolder);
  // The folder is made at start-up; a missing one is made here rather than failing the text.
  if (!folder.empty()) ::mkdir(folder.c_str(), 0700);
  sdlog_debug("%s: GetTempPathW result=%u error=%u", kFunction, static_cast<unsigned>(folder.size()), 0u);
  // No temporary file exists yet, so this return has nothing to clean up.
  if (folder.empty() || folder.size() > kMaxTmpPath) return 0;

  int sourceFd = -1;
  const std::string source = makeTemporary(folder, "txt", sourceFd);
  sdlog_debug("%s: GetTempFileNameW(src) result=%u error=%u", kFunction, source.empty() ? 0u : 1u,
              source.empty() ? static_cast<unsigned>(errno) : 0u);
  if (source.empty()) return 0;
  int destFd = -1;
  const std::string dest = makeTemporary(folder, "db", destFd);
  sdlog_debug("%s: GetTempFileNameW(dest) result=%u error=%u", kFunction, dest.empty() ? 0u : 1u,
              dest.empty() ? static_cast<unsigned>(errno) : 0u);
  // The source file is already there and open, so this way out has to close and remove it.
  if (dest.empty()) {
    ::close(sourceFd);
    ::unlink(source.c_str());
    return 0;
  }
  ::close(destFd);
  sdlog_debug("%s: CreateFileW(src) result=%p error=%u", kFunction, reinterpret_cast<void*>(static_cast<intptr_t>(sourceFd)), 0u);

  int result = 0;
  // writeSource has closed the descriptor whatever it returns. After a failed write the result
  // stays 0 and both files are still removed below.
  if (writeSource(sourceFd, utf8)) result = convertAndRead(devicePath(source), devicePath(dest));
  const bool sourceRemoved = ::unlink(source.c_str()) == 0;
  // errno is saved at once, because the second unlink could overwrite it before the log line is
  // written.
  const unsigned sourceError = sourceRemoved ? 0 : static_cast<unsigned>(errno);
  const bool destRemoved = ::unlink(dest.c_str()) == 0;
  const unsigned destError = destRemoved ? 0 : static_cast<unsigned>(errno);
  sdlog_debug("%s: cleanup src=%d error=%u dest=%d error=%u", kFunction, sourceRemoved ? 1 : 0,
              sourceError, destRemoved ? 1 : 0, destError);
  return result;
}

int cSynthFileDbSimplified::convertAndRead(const std::string& source, const std::string& dest)
{
  sdlog_debug("%s: source='%s' dest='%s'", kFunction, source.c_str(), dest.c_str());
  sdlog_debug("%s: construct converter begin", kFunction);
  // A converter of its own, apart from the navigator that play opens the finished document with.
  cDocDbNavigator converter(0);
  sdlog_debug("%s: construct converter end", kFunction);
  // No percentage equals -1, so the first report counts as a change even when it is 0.
  m_lastProgress = -1;
  m_startTick = GetTickCount();
  sdlog_debug("%s: progress thread start begin", kFunction);
  // Set before the start, so that the sounds do not begin with the percentage of an earlier text.
  m_progressSound->setPercent(0);
  m_progressSound->start();
  sdlog_debug("%s: progress thread start end", kFunction);
  sdlog_debug("%s: convert begin", kFunction);
  // The reader passes itself as the user pointer and gets it back as `self` in onNtrProgress,
  // which can end the conversion early.
  const int status = converter.convert(source, dest, eUtf8, &cSynthFileDbSimplified::onNtrProgress,
                                       this, kConverterTxt);
  sdlog_debug("%s: convert end status=%d elapsed=%u", kFunction, status,
              static_cast<unsigned>(GetTickCount() - m_startTick));
  sdlog_debug("%s: progress thread stop begin", kFunction);
  // The progress sounds must end before anything is spoken, or they would run into the messages
  // and the reading.
  m_progressSound->stop();
  sdlog_debug("%s: progress thread stop end", kFunction);

  // Checked first, so that a text with nothing to read ends without a message and without calling
  // play.
  if (status == kStatusNothingToRead) return 0;
  if (status == kStatusCancelled) AloudCancelled();
  else if (status != 0) SayMessageOrSignal("MSGID_CONVERSION_ERROR", true);
  sdlog_debug("%s: update converter info begin", kFunction);
  converter.writeConverterVersion(dest, nullptr);
  sdlog_debug("%s: update converter info end", kFunction);
  sdlog_debug("%s: document play begin", kFunction);
  // Mode 7 is neither skimming (3) nor one of the exploring modes (9 to 11), so play goes through
  // the sentence loop and speaks whole sentences.
  const int result = play(dest, 0, kReadMode);
  sdlog_debug("%s: document play end result=%d", kFunction, result);
  return result;
}

int cSynthFileDbSimplified::onNtrProgress(int progress, void* self)
{
  auto* reader = static_cast<cSynthFileDbSimplified*>(self);
  // A progress of -1 carries no percentage. For the reports 0, 0, 5 the first and the third are
  // changes, which keeps repeated values out of the log.
  const bool changed = progress != -1 && progress != reader->m_lastProgress;
  if (changed) {
    reader->m_lastProgress = progress;
    sdlog_debug("cSynthFileDbSimplified::onNtrProgress: progress=%u elapsed=%u", static_cast<unsigned>(progress),
                static_cast<unsigned>(GetTickCount() - reader->m_startTick));
  }
  // Only looks at the key. One that stops the conversion must stay waiting, so that checkKeyboard
  // finds it once reading begins.
  const int key = kbd_pending_key();
  if (changed) sdlog_debug("cSynthFileDbSimplified::onNtrProgress: keyboard checked key=%d", key);
  // The range test relies on the joystick codes lying together between eScanJoystickDown and
  // eScanJoystickRight.
  if (key == eScanStop || (key >= eScanJoystickDown && key <= eScanJoystickRight)) return 1;
  // Other keys are removed, so that one pressed during the conversion does not act on the reading
  // later.
  if (key != eScanNone) kbd_take_pending_key();
  // Comes after the key check, so that the conversion can be stopped on a report without a
  // percentage too.
  if (progress == -1) return 0;
  reader->m_progressSound->setPercent(progress);
  if (changed) sdlog_debug("cSynthFileDbSimplified::onNtrProgress: progress stored");
  return 0;
}
