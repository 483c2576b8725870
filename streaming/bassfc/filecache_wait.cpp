// The wait sound every cache object shares: the looping packets sound of kind 0.
#include "sound/waits/cWaitSound.h"
#include "streaming/bassfc/filecache_internal.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_lock;
std::unique_ptr<cWaitSound> g_sound;
int g_objects = 0;

}  // namespace

void fc_wait_sound_play()
{
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_sound) g_sound = std::make_unique<cWaitSound>(0, false);
  g_sound->play();
}

void fc_wait_sound_stop()
{
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_sound) g_sound->stop(false);
}

void fc_wait_sound_object_born()
{
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_objects;
}

void fc_wait_sound_object_gone()
{
  std::lock_guard<std::mutex> lock(g_lock);
  // Released with the last object, so that nothing is left for static destruction after the
  // sound library has gone.
  if (--g_objects == 0) g_sound.reset();
}

int fc_wait_sound_count()
{
  std::lock_guard<std::mutex> lock(g_lock);
  return g_sound ? g_sound->playCount() : 0;
}
