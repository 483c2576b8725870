/*
 * Free space left after the requested bytes is sorted into levels, and the last one is kept in a
 * shared atomic so that a level is normally reported on entry, not at every check. check_freespace
 * turns a kind into flags, lets get_freespace_state measure and report, and reduces the result to
 * go on or stop.
 */
#include "storage/upkeep/storage_upkeep.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/win32any/plain_files.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"

std::atomic<int> g_freespace_level{eFreeSpaceEnough};

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kWarn1Below = 1024 * kMiB;
constexpr uint64_t kWarn2Below = 500 * kMiB;
constexpr uint64_t kErrorBelow = 100 * kMiB;

unsigned inMiB(uint64_t bytes) { return static_cast<unsigned>(bytes / kMiB); }

// Enters a warning level once: 0 whether or not it was reported now.
int reportWarning(int level, uint64_t freeBytes, uint64_t need, int flags)
{
  // The exchange records the level even when no flag asks for speech, so a silent check also uses
  // up the warning for later ones.
  if (g_freespace_level.exchange(level) == level) return 0;
  const bool first = level == eFreeSpaceWarn1;
  sdlog_warning(first ? "%s(%u): low disk space warn1: free %u Mb, need more %u Mb"
                      : "%s(%u): low disk space warn2: free %u Mb, need more %u Mb",
                "get_freespace_state", __LINE__, inMiB(freeBytes), inMiB(need));
  if (flags & eFreeSpaceSayLow) AloudLowSpace();
  if (flags & eFreeSpaceSayLevel) SayMessageOrSignal(first ? "MSGID_SPACE_WARN1" : "MSGID_SPACE_WARN2", true);
  return 0;
}

void logError(uint64_t freeBytes, uint64_t need, unsigned line)
{
  sdlog_error("%s(%u): low disk space error: free %u Mb, need more %u Mb", "get_freespace_state", line,
              inMiB(freeBytes), inMiB(need));
}

// The flags of a check_freespace kind.
int flagsOfKind(int kind)
{
  switch (kind) {
  case 1:
    return eFreeSpaceRepeatError;
  case 2:
  case 3:
  case 4:
    return eFreeSpaceSayLow | eFreeSpaceSayLevel;
  default:
    return 0;
  }
}

}  // namespace

int get_freespace_state(uint64_t need, int flags)
{
  const uint64_t freeBytes = internal_card_free_bytes();
  // This test keeps the unsigned subtraction from wrapping. With 1500 MiB free, a need of 600
  // leaves 900 (warn1), 1100 leaves 400 (warn2), and 1450 leaves 50, which falls through to the
  // error below.
  if (freeBytes >= need) {
    const uint64_t headroom = freeBytes - need;
    if (headroom >= kWarn1Below) {
      g_freespace_level = eFreeSpaceEnough;
      return 1;
    }
    if (headroom >= kWarn2Below) return reportWarning(eFreeSpaceWarn1, freeBytes, need, flags);
    if (headroom >= kErrorBelow) return reportWarning(eFreeSpaceWarn2, freeBytes, need, flags);
  }
  const int previous = g_freespace_level.exchange(eFreeSpaceError);
  if (previous != eFreeSpaceError || (flags & eFreeSpaceRepeatError)) {
    logError(freeBytes, need, __LINE__);
    if (flags & (eFreeSpaceSayLow | eFreeSpaceRepeatError)) AloudLowSpace();
    if (flags & eFreeSpaceSayLevel) SayMessageOrSignal("MSGID_SPACE_WARN3", true);
  }
  if (flags & eFreeSpaceSayRestrict) {
    SayMessageOrSignal("MSGID_SPACE_WARN_RESTRICT", true);
    logError(freeBytes, need, __LINE__);
  }
  return -1;
}

int check_freespace(uint64_t need, int kind)
{
  if (kind == 3) g_freespace_level = eFreeSpaceEnough;
  int state = get_freespace_state(need, flagsOfKind(kind));
  if (state == 1) return 1;
  // The cleaning is offered at the warning levels too, not only on error.
  if (kind == 4) {
    // The question is asked here once; the cleaning itself does not ask again.
    if (AskConfirmWillBe("MSGID_TMPFILES_REMOVING")) {
      clean_book_cache_confirmed();
      AloudDone();
      g_freespace_level = eFreeSpaceEnough;
    }
    // After a cleaning the reset level lets the level message sound again; after a refusal an
    // unchanged level stays quiet and only the restriction is spoken.
    state = get_freespace_state(need, eFreeSpaceSayLevel | eFreeSpaceSayRestrict);
  }
  return state == -1 ? 0 : 1;
}
