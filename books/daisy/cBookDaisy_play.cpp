// Playing a DAISY book: the current record and the records that continue its sound play as
// one clip range; afterwards the reader stands on the record the playback reached.
#include "books/daisy/cBookDaisy.h"

#include "app/hooks/help_context.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/host_stat.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_media.h"
#include "books/daisy/daisy_navigation.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/player/PlayResult.h"
#include "sound/player/cPlayFile3.h"
#include "storage/win32any/path_utils.h"

namespace {

constexpr int kNormalRate = 4;
constexpr int kMaxRate = 15;
constexpr const char* kHelpContext = "CTXID_DAISY_BOOKS";

int clampRate(int rate) { return rate < 0 ? 0 : (rate > kMaxRate ? kMaxRate : rate); }

}  // namespace

int cBookDaisy::play()
{
  // A book whose conversion did not finish (its card was full, or it was cancelled) is
  // converted again when Play asks for it; failing again, the mode stays in navigation.
  if (m_pAudioFragments.empty() && current_file_ != nullptr) {
    const int opened = openAtSavedPosition(currentMedia(), current_file_, false);
    if (opened == 0) {
      nav_mode_ = true;
      return ePlayContinue;
    }
    if (opened < 0) return ePlayError;
  }
  if (!current_af()) return ePlayError;
  buildPassByMask();
  cSettingsRuntime& settings = *cSettingsRuntime::getInstance(true);
  player_.setRate(clampRate(settings.getInt("rate_books", kNormalRate)));

  const auto index = static_cast<int32_t>(currentFragment_ - 1);
  const auto count = static_cast<int32_t>(m_pAudioFragments.size());
  DaisyClip clip{};
  const int32_t merged = daisy_merge_range(m_pAudioFragments.data(), count, index, clip);
  cStackElementMp3Doc* location = currentLocation();
  // Every little while the record the range has reached, and the offset in it, are stored.
  player_.m_whilePlaying = [&](int positionMs) {
    if (!placeDue()) return;
    const sDaisyPlayedPosition live = daisy_played_position(m_pAudioFragments.data(), count, index, merged,
                                                            static_cast<int64_t>(clip.beginMs) + positionMs, false);
    cStackElementMp3Doc place = *location;
    place.fragment_ = live.index + 1;
    place.offset_ = static_cast<int>(live.offsetMs);
    saveBookAndVolumePosition(&place);
  };
  int result = ePlayError;
  {
    cKbdHelpContextGuard help(kHelpContext, "cBookDaisy::play");
    result = player_.play_daisy(&clip, static_cast<unsigned>(location->offset_), audioState_, &rewindCarry_,
                                 passBy_ == eDaisyUnitRewind, &rewind_step_);
  }
  player_.m_whilePlaying = nullptr;
  // Kept until the reader reaches a record of another audio file.
  if (player_.m_bitrate != 0) audioState_ = player_.m_bitrate;

  const int rate = player_.m_rateOffset + kNormalRate;
  if (rate != clampRate(rate)) player_.errorSignal();
  player_.setRate(clampRate(rate));
  settings.setInt("rate_books", clampRate(rate), false);

  if (result == ePlayNoFilesFound) return audioMissing(clip);
  // A clip that could not be opened played nothing: the reader stays where it was; when its
  // medium has gone, it leaves as Stop does so that the position is kept.
  if (result == ePlayError || result == ePlayBadFile) {
    if (mediumGone(clip)) return ePlayStop;
    badFile_ = clip.path;
    return result;
  }
  const bool rangeEnded = result == ePlayFragmentCompleted || result == ePlayRangeCompleted;
  const sDaisyPlayedPosition reached =
      daisy_played_position(m_pAudioFragments.data(), count, index, merged,
                            static_cast<int64_t>(clip.beginMs) + player_.m_positionMs, rangeEnded);
  _seekNavfile(static_cast<unsigned>(reached.index + 1));
  location->fragment_ = static_cast<int>(currentFragment_);
  location->offset_ = static_cast<int>(reached.offsetMs);
  syncBookmarkPosition();
  return result;
}

bool cBookDaisy::mediumGone(const DaisyClip& clip)
{
  if (!io_media_missing(clip.path, eIoReportSilent)) return false;
  sdlog_warning("%s: the medium of '%s' is gone", "cBookDaisy::play", clip.path);
  return true;
}

int cBookDaisy::audioMissing(const DaisyClip& clip)
{
  // A pulled card is no damaged book: keep everything and leave as Stop does, so that the
  // position is saved and the run loop's event report says what happened.
  if (mediumGone(clip)) return ePlayStop;
  // One missing file of a book found as it is leaves the rest of the book to read: the book,
  // its navigation file and its stored position stay for when the file is back.
  sdlog_warning("%s: audio file '%s' is missing", "cBookDaisy::play", clip.path);
  sayAudioMissing(clip.path);
  const auto count = static_cast<int32_t>(m_pAudioFragments.size());
  const int32_t next = recordWithAudio(static_cast<int32_t>(currentFragment_), count, 1);
  cStackElementMp3Doc* location = currentLocation();
  // Nothing after it has its audio: the book has been read to its end.
  _seekNavfile(static_cast<unsigned>(next == -1 ? count : next + 1));
  location->fragment_ = static_cast<int>(currentFragment_);
  location->offset_ = 0;
  syncBookmarkPosition();
  return next == -1 ? ePlayRangeCompleted : ePlayContinue;
}

void cBookDaisy::sayAudioMissing(const char* path)
{
  SayMessageOrSignal("MSGID_FILES_NOT_FOUND", false);
  AloudFileName(spokenPath(path, 1), 0);
}

int32_t cBookDaisy::recordWithAudio(int32_t first, int32_t end, int direction) const
{
  // The records of one audio file follow each other: one look-up per file.
  std::string lastFile;
  bool lastThere = false;
  for (int32_t i = first; i != end && i >= 0 && i < static_cast<int32_t>(m_pAudioFragments.size()); i += direction) {
    const char* file = m_pAudioFragments[i].file;
    if (i == first || lastFile != file) {
      lastFile = file;
      // As playing tells them: a file that cannot be looked at is no missing one, a folder is.
      bool failureAnswer = false;
      const unsigned attributes = io_query_attributes(file, eIoReportSilent, false, &failureAnswer);
      lastThere = attributes == INVALID_FILE_ATTRIBUTES ? failureAnswer : (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    if (lastThere) return i;
  }
  return -1;
}

void cBookDaisy::sayPlayError()
{
  SayMessageOrSignal("MSGID_FILE_FORMAT_UNKN", true);
  AloudFileName(spokenPath(badFile_, 1), 0);
}
