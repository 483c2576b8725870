// What start-up installs: the radio entry reaches the FM player for sub-functions 0 to 2 and
// carries the navigation flag from one run to the next; sub-function 3 without an internet
// radio goes back to the favourites with the error signal; with one, it runs it.
#include "app/modes/mode_services.h"
#include "radio/fmplayer/fm_install.h"
#include "radio/fmplayer/inet_radio_link.h"
#include "radio/fmplayer/tests/fm_fixture.h"

using namespace fm_test;

namespace {

class FmInstall : public cFmTest {
protected:
  FmInstall() : m_savedModes(mode_services().get()), m_savedLink(inet_radio_link().install({})) {}
  ~FmInstall() override
  {
    mode_services().install(m_savedModes);
    inet_radio_link().install(m_savedLink);
  }

  sModeServices m_savedModes;
  sInetRadioLink m_savedLink;
};

TEST_F(FmInstall, TheRadioEntryRunsThePlayerAndCarriesTheNavigationFlag)
{
  fmInstallServices();
  const sModeServices services = mode_services().get();
  ASSERT_TRUE(services.radio);
  cRadioServices* radio = services.radio();
  ASSERT_NE(radio, nullptr);
  stations("found_stations", {{1, 8830}, {2, 9520}});
  settings().setInt("fm_found_idx", 1, false);

  // Started with JoystickRight: navigation; Play in it clears the flag for the next run.
  radio->prepareInetRadio();
  radio->setSubfunction(eFmFoundStations);
  cRunner<int> first(m_keys, [radio] { return radio->playFm(1, false); });
  ASSERT_TRUE(heard("MEGAHERTZ"));
  key(kPlay);
  ASSERT_TRUE(heard("FOUND_STATIONS"));
  key(kUp);
  ASSERT_TRUE(first.returned());
  EXPECT_EQ(first.result(), 2);

  radio->setSubfunction(eFmFavourites);
  stations("fav_stations", {{1, 10150}});
  cRunner<int> second(m_keys, [radio] { return radio->playFm(1, true); });
  ASSERT_TRUE(heard("FAVORITE_STATIONS"));
  key(kStop);
  ASSERT_TRUE(second.returned());
  EXPECT_EQ(player()._navMode, 0) << "the flag handed back by the first run, not the start key";
  {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    EXPECT_EQ(fakeBoard().tuned, 10150);
  }

  // Without an internet radio, sub-function 3 goes back down.
  spoken();
  EXPECT_EQ(radio->playInetRadio(0, true), 3);
  EXPECT_EQ(spoken(), Ids{"signal 4"});
  EXPECT_EQ(radio->inetStationIndex(), 0);

  sInetRadioLink link;
  link.play = [](uint8_t* navFlag, bool announce) { return *navFlag == 0 && announce ? 0 : 9; };
  link.stationIndex = [] { return 17; };
  inet_radio_link().install(link);
  EXPECT_EQ(radio->playInetRadio(1, true), 0);
  EXPECT_EQ(radio->inetStationIndex(), 17);
}

}  // namespace
