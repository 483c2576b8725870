// What the play-mode tests share: the spoken-report fixture (fresh device root, message rows,
// transcript read back as short ids), a fresh settings store, advanced control, and services
// that record the keyboard-help contexts pushed and popped.
#pragma once

#include "app/hooks/help_context.h"
#include "app/modes/mode_services.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/tests/spoken_fixture.h"

#include <string>
#include <vector>

class cModesTest : public spoken_test::cSpokenTest {
protected:
  cModesTest()
  {
    known({"MODE_BOOKS", "MODE_PLAYER", "MODE_FM", "MODE_SYNTH", "MODE_DAISY", "MODE_INTERNET",
           "NO_MEDIAS", "NO_STATIONS", "SIMPLIFIED_MODE", "ADVANCED"});
    g_simplified_control = 0;
    HelpContextHooks help;
    help.push = [this](const char* context, const char* owner) {
      m_events.push_back(std::string("push ") + context + " " + owner);
    };
    help.pop = [this](const char* owner) { m_events.push_back(std::string("pop ") + owner); };
    help_context_hooks().install(std::move(help));
    install();
  }
  ~cModesTest() override
  {
    mode_services().install({});
    help_context_hooks().install({});
  }

  // Installs m_services as they stand.
  void install() { mode_services().install(m_services); }

  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  sModeServices m_services;
  std::vector<std::string> m_events;
};
