// The program-wide copies that a cancelled parameter change puts back from the settings store.
#include "app/log/sdlog.h"
#include "app/menus/reload_settings.h"
#include "app/menus/tests/menu_fixture.h"
#include "app/settings/cSettingsRuntime.h"

using namespace menu_test;

namespace {

class cReloadSettingsTest : public cMenuTest {};

TEST_F(cReloadSettingsTest, TheInterfaceLanguageIsReadAgainClampedToItsThreeValues)
{
  cSettingsRuntime& settings = *cSettingsRuntime::getInstance(true);
  const struct {
    int stored;
    int language;
  } cases[] = {{1, 1}, {2, 2}, {5, 2}, {-1, 0}, {0, 0}};
  for (const auto& c : cases) {
    settings.setInt("loc_lang", c.stored, false);
    // A value the copy cannot have from the store, so that only a new reading passes.
    g_loc_lang = 7;
    reloadSettingsGlobals(sdlog_get_level());
    EXPECT_EQ(g_loc_lang.load(), c.language) << c.stored;
  }
}

}  // namespace
