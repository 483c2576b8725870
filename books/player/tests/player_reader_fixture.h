// What the player reader tests share: a USB disk and the internal card's record folders on a
// fresh device root, files written on them, a reader whose run-loop flags a test can set, and
// what was heard read back from the transcript.
#pragma once

#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "books/player/cBookMp3.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/media/cMedia.h"
#include "storage/media/record_folders.h"

#include <string>

namespace player_test {

constexpr const char* kUsbId = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kDisk = "/USB Disk";

// The reader with the run loop's flags open to the tests.
class cPlayerProbe : public cBookMp3 {
public:
  void setNavMode(bool on) { nav_mode_ = on; }
  void setNoFiles(bool on) { nofiles_ = on; }
  bool noFiles() const { return nofiles_; }
};

class cPlayerTest : public spoken_test::cSpokenTest {
protected:
  cPlayerTest()
  {
    m_root.writeFile(std::string(kDisk) + "/~usb.id", kUsbId);
    for (int type = eRecFolderMemo; type < eRecFolderNone; ++type) m_root.makeDir(recordFolderUtf8(type));
    cStackMp3Doc::instance().clear();
    // The settings store outlives a device root: start every test in the first record folder.
    cSettingsRuntime::getInstance(true)->setInt("last_internal_rectype", eRecFolderMemo, false);
    cSettingsRuntime::getInstance(true)->setInt("rec_folder_type", eRecFolderMemo, false);
  }
  ~cPlayerTest() override
  {
    cStackMp3Doc::instance().clear();
    // The next test's device root gets a books2.db of its own.
    cCompexDbWrapper::getInstance()->release();
  }

  static cMedia disk() { return cMedia(eMediaTypeUsb, eRecFolderNone, kDisk); }
  static cMedia recordings(int recFolderType = eRecFolderMemo)
  {
    return cMedia(eMediaTypeIntCard, recFolderType, kRecordsRoot);
  }
  // The device path of a record folder, in UTF-8 as the device root takes it.
  static std::string recordFolderUtf8(int recFolderType)
  {
    return std::string(kRecordsRoot) + "/" + cp1251_to_utf8_str(kRecordFolderNames[recFolderType]);
  }

  void writeOnDisk(const std::string& relativePath, const std::string& bytes = "x") const
  {
    m_root.writeFile(std::string(kDisk) + "/" + relativePath, bytes);
  }

  static cStackElementMp3Doc& top() { return *cStackMp3Doc::instance().currentMp3Doc(); }
};

}  // namespace player_test
