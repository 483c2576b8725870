// What the media and recording-target tests share: a device root with a message database and
// the transcript read back as short ids, the simulated board with its disks, the hardware
// bridge started over it, and the settings store of the root's books2.db.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/media_roots.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/media/cMedia.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class cMediaTest : public spoken_test::cSpokenTest {
protected:
  cMediaTest()
  {
    cBoardCtl::resetForTest();
    EXPECT_TRUE(m_board.start());
    media_roots_set_builder(nullptr);
    media_roots_clear();
  }
  ~cMediaTest() override { cBoardCtl::getInstance(false); }

  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // Every medium of the list as "type mountpoint id".
  static std::vector<std::string> listed()
  {
    std::vector<std::string> out;
    for (const cMedia& medium : g_mediaList)
      out.push_back(std::to_string(medium.getType()) + " " + medium.getMountPoint() + " " + medium.getGuid());
    return out;
  }

  static void enumerateAll() { cMedia::_enumMedias(true, true, true, true, true); }

  cBoardSimulator m_board{320};
  cSoundHookRecorder m_fileReports;
  cLogCapture m_log;
};
