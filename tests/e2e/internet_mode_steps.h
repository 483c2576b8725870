// Steps of the tests that drive the internet mode: reaching it with the stored home network and
// the fake catalogue, hearing its phrases, and switching the device off so the log is readable.
#pragma once

#include "tests/e2e/catalog_base.h"
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/fake_catalogue.h"
#include "tests/e2e/stored_network.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace internet_steps {

using e2e_steps::kLong;

// The line with `text` (a whole item phrase) came within the bound.
inline ::testing::AssertionResult says(cVocamorProcess& vocamor, const std::string& text)
{
  const std::string line = vocamor.spoken(text, kLong);
  if (line.empty()) return ::testing::AssertionFailure() << "not said: " << text;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult keyThenSays(cVocamorProcess& vocamor, const std::string& key,
                                              const std::string& text)
{
  if (!vocamor.tap(key)) return ::testing::AssertionFailure() << "key refused: " << key;
  return says(vocamor, "text " + text);
}

// Switches the device off from standby and waits for the program to end, so its log can be read.
inline void switchOff(cVocamorProcess& vocamor)
{
  ASSERT_EQ(vocamor.control.command("press stop"), "OK");
  ASSERT_TRUE(vocamor.transcript.waitForLine("MSGID_CONFIRM_PLEASE"));
  ASSERT_EQ(vocamor.control.command("press play"), "OK");
  ASSERT_EQ(vocamor.waitExit(), 3);
}

// Holds Stop, level after level, until the switch-off question comes (from standby), and
// confirms it: the way out of a mode for a user who only holds Stop.
inline void holdStopToSwitchOff(cVocamorProcess& vocamor)
{
  for (int level = 0; level < 5; ++level) {
    ASSERT_EQ(vocamor.control.command("press stop"), "OK");
    const bool asked = !vocamor.spoken("MSGID_CONFIRM_PLEASE", std::chrono::seconds(20)).empty();
    ASSERT_EQ(vocamor.control.command("release"), "OK");
    if (!asked) continue;
    ASSERT_EQ(vocamor.control.command("press play"), "OK");
    ASSERT_EQ(vocamor.waitExit(), 3);
    return;
  }
  FAIL() << "holding Stop brought no switch-off question";
}

// Points the program at the catalogue (whose feeds the test served) and stores the Wi-Fi
// network, advanced control and the internet mode; nothing runs yet.
inline void prepareInternetMode(cVocamorProcess& vocamor, sCatalogue& catalogue)
{
  ASSERT_TRUE(catalogue.ca.ok());
  ASSERT_TRUE(catalogue.secure.running());
  setCatalogBase(vocamor, catalogue.service.catalogBase());
  vocamor.setEnvironment("VOCAMOR_CA_FILE", catalogue.ca.caFile());
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "4");
  ASSERT_TRUE(storeHomeNetwork(vocamor));
  ASSERT_TRUE(vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(vocamor.setSetting("play_mode", 5));
}

// The program prepared so started: the ready prompt, the internet mode, the network shown.
inline void startPreparedInternetMode(cVocamorProcess& vocamor)
{
  ASSERT_TRUE(vocamor.start());
  ASSERT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_INTERNET"}));
  ASSERT_NO_FATAL_FAILURE(showWifi(vocamor));
}

// Points the program at the catalogue, stores and shows the Wi-Fi network and starts the
// program in the internet mode.
inline void startInInternetMode(cVocamorProcess& vocamor, sCatalogue& catalogue)
{
  ASSERT_NO_FATAL_FAILURE(prepareInternetMode(vocamor, catalogue));
  ASSERT_NO_FATAL_FAILURE(startPreparedInternetMode(vocamor));
}

// From the internet mode's top: imports the one playlist of the card that is offered (hearing
// `beforeOffer` first) and opens it, hearing its first station of `stations`.
inline void importPlaylistAndOpen(cVocamorProcess& vocamor, int stations, const std::string& beforeOffer = "")
{
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "text Импортированные плей листы элемент 1 из 1"));
  ASSERT_TRUE(keyThenSays(vocamor, "right", "Импортировать новый плэй лист с эс ди карты элемент 1 из 1"));
  ASSERT_TRUE(vocamor.tap("play"));
  if (!beforeOffer.empty()) {
    ASSERT_TRUE(says(vocamor, beforeOffer));
  }
  ASSERT_TRUE(says(vocamor, "Будет выполнен импорт файла"));
  ASSERT_TRUE(says(vocamor, "MSGID_CONFIRM_PLEASE"));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "MSGID_DONE"));
  ASSERT_TRUE(vocamor.tap("down"));
  ASSERT_TRUE(says(vocamor, "элемент 2 из 2"));
  ASSERT_TRUE(vocamor.tap("right"));
  ASSERT_TRUE(says(vocamor, "элемент 1 из " + std::to_string(stations)));
}

}  // namespace internet_steps
