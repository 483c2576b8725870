// Back in standby after a mode or the settings menu, the cycle asks for the free space of the
// internal card, so that a card that filled meanwhile is announced on the way back.
#include "app/main/main_cycle.h"
#include "app/main/tests/cycle_fixture.h"
#include "app/modes/mode_services.h"
#include "app/modes/play_modes.h"
#include "app/win32any/plain_files.h"
#include "storage/upkeep/storage_upkeep.h"

#include <cstdint>
#include <optional>

using namespace cycle_test;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

class CycleFreeSpace : public cCycleTest {
protected:
  CycleFreeSpace()
  {
    known({"LOW_SPACE", "SPACE_WARN1", "SPACE_WARN2", "SPACE_WARN3", "NO_MEDIAS"});
    m_savedFree = internal_card_free_bytes_override(2048 * kMiB);
    g_freespace_level = eFreeSpaceEnough;
    // The internet mode and the settings menu stand for anything that fills the card while it
    // runs: a recording, a download, a copied book.
    sModeServices services;
    services.internetMode = [this](int) { internal_card_free_bytes_override(m_freeAfter); };
    services.settingsMenu = [this] { internal_card_free_bytes_override(m_freeAfter); };
    m_savedServices = mode_services().install(std::move(services));
    g_simplified_control = 1;
  }
  ~CycleFreeSpace() override
  {
    mode_services().install(std::move(m_savedServices));
    internal_card_free_bytes_override(m_savedFree);
    g_freespace_level = eFreeSpaceEnough;
  }

  void pass(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
    main_cycle_pass();
  }

  uint64_t m_freeAfter = 0;
  std::optional<uint64_t> m_savedFree;
  sModeServices m_savedServices;
};

TEST_F(CycleFreeSpace, ACardThatFilledDuringAModeOrTheMenuIsAnnouncedOnReturn)
{
  const struct {
    const char* name;
    uint16_t word;
    uint64_t freeAfter;
    Ids heard;
  } cases[] = {
      {"Play, below 500 MiB", KBD_BIT_PLAY, 300 * kMiB, {"LOW_SPACE", "SPACE_WARN2"}},
      {"Play again at the same level: said once", KBD_BIT_PLAY, 300 * kMiB, {}},
      {"JoystickRight, below 100 MiB", KBD_BIT_JOYSTICK_RIGHT, 50 * kMiB, {"LOW_SPACE", "SPACE_WARN3"}},
      {"the settings menu, space freed", KBD_BIT_FUNCTION | KBD_BIT_JUMP_REPEAT, 2048 * kMiB, {}},
      {"the settings menu, below 1 GiB", KBD_BIT_FUNCTION | KBD_BIT_JUMP_REPEAT, 700 * kMiB,
       {"LOW_SPACE", "SPACE_WARN1"}},
  };
  settings().setInt("play_mode", eModeInternet, false);
  for (const auto& c : cases) {
    m_freeAfter = c.freeAfter;
    pass(c.word);
    EXPECT_EQ(spoken(), c.heard) << c.name;
  }
}

}  // namespace
