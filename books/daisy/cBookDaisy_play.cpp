// Playing a DAISY book: the current record and the records that continue its sound play as
// one clip range; afterwards the reader stands on the record the playback reached.
#include "books/daisy/cBookDaisy.h"

#include "app/hooks/help_context.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_media.h"
#include "books/daisy/daisy_navigation.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/PlayResult.h"
#include "sound/player/cPlayFile3.h"
#include "storage/win32any/cRecursiveDelete.h"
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
  int result = ePlayError;
  {
    cKbdHelpContextGuard help(kHelpContext, "cBookDaisy::play");
    result = player_.play_daisy(&clip, static_cast<unsigned>(location->offset_), audioState_, &rewindCarry_,
                                 passBy_ == eDaisyUnitRewind, &rewind_step_);
  }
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
  cComplexPhrase phrase(0);
  phrase.appendMessage("MSGID_BOOK");
  phrase.appendMessage("MSGID_NOT_FOUND_FEMALE");
  phrase.flush(2);
  AloudFileName(path_file_name(clip.path), 0);
  // The position stays: the missing file may be copied onto the card later.
  const std::string navFolder = path_parent(navSource_) + "/~DAISY~";
  clearBook();
  cRecursiveDelete().Delete(navFolder, true, eIoReportQuietMissing);
  return ePlayError;
}

void cBookDaisy::sayPlayError()
{
  SayMessageOrSignal("MSGID_FILE_FORMAT_UNKN", true);
  AloudFileName(path_file_name(badFile_), 0);
}
