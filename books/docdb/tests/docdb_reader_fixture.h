// What the text-document reader tests share: a USB disk on a fresh device root on which
// Russian TXT documents are written in any encoding, a reader opened on it, keys pending in
// the mailbox, and what was heard read back from the transcript.
#pragma once

#include "app/keyboard/kbd.h"
#include "books/docdb/cBookDocDb.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/docread/docread_hooks.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/media/cMedia.h"
#include "testsupport/iconv_recode.h"

#include <string>
#include <vector>

namespace docdb_test {

constexpr const char* kUsbId = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kDisk = "/USB Disk";

class cDocReaderTest : public spoken_test::cSpokenTest {
protected:
  cDocReaderTest()
  {
    kbd_init();
    m_root.writeFile(std::string(kDisk) + "/~usb.id", kUsbId);
    m_root.makeDir("/Internal Card/RUNTIME/CONVERTED");
    cStackMp3Doc::instance().clear();
    // A firmware build that takes the databases it stamps as current.
    docread_hooks().install({[] { return 2100u; }});
  }
  ~cDocReaderTest() override
  {
    docread_hooks().install({});
    cStackMp3Doc::instance().clear();
    kbd_init();
    // The next test's device root gets a books2.db of its own.
    cCompexDbWrapper::getInstance()->release();
  }

  static cMedia disk() { return cMedia(eMediaTypeUsb, eRecFolderNone, kDisk); }

  // `paragraphs` paragraphs of `sentences` numbered Russian sentences each, in UTF-8:
  // "Абзац N, предложение M: ...". Paragraphs are separated by an empty line.
  static std::string russianText(int paragraphs, int sentences)
  {
    std::string text;
    for (int p = 1; p <= paragraphs; ++p) {
      for (int s = 1; s <= sentences; ++s) {
        text += "Абзац " + std::to_string(p) + ", предложение " + std::to_string(s) +
                ": мы читаем книгу о море и кораблях. ";
      }
      text += "\r\n\r\n";
    }
    return text;
  }

  // Writes a document below the disk's root; `utf8Text` is recoded to the iconv encoding
  // named (empty: written as given).
  void writeDocument(const std::string& relativePath, const std::string& utf8Text, const char* encoding = "CP1251")
  {
    const std::string bytes = encoding && *encoding ? iconvRecode("UTF-8", encoding, utf8Text) : utf8Text;
    m_root.writeFile(std::string(kDisk) + "/" + relativePath, bytes);
  }

  // Opens the disk's last (or first) document as the mode does at its start.
  void open(cBookDocDb& reader)
  {
    cMedia medium = disk();
    ASSERT_EQ(reader.loadBookForMedia(medium), 1);
    newLines();
  }

  // Puts a key code (kbd.h) in the mailbox as a pressed key.
  static void pendKey(int code) { kbd_replace_pending_key(code); }

  static bool has(const spoken_test::Ids& ids, const std::string& id)
  {
    for (const std::string& item : ids) {
      if (item == id) return true;
    }
    return false;
  }

  static cStackElementMp3Doc& top() { return *cStackMp3Doc::instance().currentMp3Doc(); }
};

}  // namespace docdb_test
