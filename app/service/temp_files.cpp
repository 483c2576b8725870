// Removal of temporary files: the download cache's unreferenced files, then books2.db compacted,
// then the free space of the internal card as it stands now.
#include "app/service/service_actions.h"

#include "sound/messages/aloud.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/upkeep/storage_upkeep.h"

namespace {

// The free-space check speaks the level of the internal card and every warning it selects.
constexpr int kSayLowAndLevel = eFreeSpaceSayLow | eFreeSpaceSayLevel;

}  // namespace

bool RemoveTempFilesAction(int, void*)
{
  clean_book_cache();
  cCompexDbWrapper::getInstance()->execute("VACUUM", "cSettingsBase::vacuum");
  AloudDone();
  // Forgetting the last level makes the check speak the current one, even when unchanged.
  g_freespace_level = eFreeSpaceEnough;
  get_freespace_state(0, kSayLowAndLevel);
  return true;
}
