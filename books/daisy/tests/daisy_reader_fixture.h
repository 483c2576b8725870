// What the DAISY reader tests share: a USB disk on a fresh device root on which real DAISY
// books are written, a reader opened on it, and what was heard read back from the transcript.
#pragma once

#include "books/daisy/cBookDaisy.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/media/cMedia.h"
#include "testsupport/cDaisyBookMaker.h"

#include <string>

namespace daisy_test {

constexpr const char* kUsbId = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kDisk = "/USB Disk";

class cDaisyReaderTest : public spoken_test::cSpokenTest {
protected:
  cDaisyReaderTest()
  {
    known({"PREPARE", "DONE", "FIRST_HEADING", "NEXT_HEADING", "PREV_HEADING", "LAST_HEADING", "FIRST_GROUP",
           "NEXT_GROUP", "PREV_GROUP", "LAST_GROUP", "PAGE", "FIRST_PAGE", "LAST_PAGE", "END_OF_LAST_BOOK",
           "BEGIN_OF_1ST_BOOK", "BOOK", "NOT_FOUND_FEMALE", "DEL_RECORD", "BOOK_REMOVED", "ERROR_DELETE_FOLDER",
           "CONVERSION_ERROR", "FILE", "FILE_FORMAT_UNKN", "NO_AUTHOR", "NO_TITLE", "ERROR_PLAY_NOT_OPEN", "NEXT_PHRASE", "LAST_PHRASE",
           "CANCELLED_1", "LOW_CARD_SPACE"});
    m_root.writeFile(std::string(kDisk) + "/~usb.id", kUsbId);
    cStackMp3Doc::instance().clear();
  }
  ~cDaisyReaderTest() override
  {
    cStackMp3Doc::instance().clear();
    // The next test's device root gets a books2.db of its own.
    cCompexDbWrapper::getInstance()->release();
  }

  static cMedia disk() { return cMedia(eMediaTypeUsb, eRecFolderNone, kDisk); }

  // Writes a book into a folder of the disk ("" for the disk's root).
  cDaisyBookMaker::Book writeBook(const std::string& folder, const cDaisyBookMaker::Options& options)
  {
    return cDaisyBookMaker::write(m_root.hostPath(std::string(kDisk) + "/" + folder), options);
  }

  static cDaisyBookMaker::Options clips(int count, int audioFiles = 1)
  {
    cDaisyBookMaker::Options options;
    options.clips = count;
    options.audioFiles = audioFiles;
    options.clipMs = 1000;
    return options;
  }

  // Opens the disk's last (or first) book as the mode does at its start.
  void open(cBookDaisy& reader)
  {
    cMedia medium = disk();
    ASSERT_EQ(reader.loadBookForMedia(medium), 1);
    newLines();
  }

  static bool has(const spoken_test::Ids& ids, const std::string& id)
  {
    for (const std::string& item : ids) {
      if (item == id) return true;
    }
    return false;
  }

  static cStackElementMp3Doc& top() { return *cStackMp3Doc::instance().currentMp3Doc(); }
};

}  // namespace daisy_test
