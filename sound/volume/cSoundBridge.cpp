/*
 * Holds the process-wide pointer through which sound code reaches the codec, falling back to a
 * static do-nothing bridge while it is null.
 */
#include "sound/volume/cSoundBridge.h"

#include <atomic>

namespace {

// A bridge whose board did not start: nothing reaches a codec.
class cNoSoundBridge : public cSoundBridge {
public:
  void setVolumeBytes(std::uint8_t, std::uint8_t) override {}
  void UpdateVolumeRegisters() override {}
  bool audioSelectRecord(int) override { return false; }
  bool audioIsLineInJack() override { return false; }
  bool audioSetPassThrough(bool) override { return false; }
  bool audioSetEq(const std::uint8_t*, bool) override { return false; }
};

cNoSoundBridge g_noBridge;
// Does not keep the bridge alive: a reference from sound_bridge() is good only while the
// installer's object exists.
std::atomic<cSoundBridge*> g_bridge{nullptr};

}  // namespace

void sound_bridge_install(cSoundBridge* bridge)
{
  g_bridge.store(bridge);
}

cSoundBridge& sound_bridge()
{
  cSoundBridge* bridge = g_bridge.load();
  return bridge ? *bridge : g_noBridge;
}
