// What the folder-reader tests share: a small concrete folder reader that takes ".MP3" and
// ".TXT" files as books and records the positions it is asked to save, an external card laid
// out with two book folders and the program folders that never hold books, and what was
// heard read back from the transcript.
#pragma once

#include "books/folder/cBookMp3Doc.h"
#include "books/stacks/cStackMp3Doc.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "storage/media/record_folders.h"
#include "storage/win32any/path_utils.h"

#include <strings.h>

#include <string>
#include <vector>

namespace folder_test {

const cMedia kCard(eMediaTypeExtCard, eRecFolderNone, "/External Card", "0123456789ABCDEF0123456789ABCDEF");
const cMedia kUsb(eMediaTypeUsb, eRecFolderNone, "/USB Disk", "FEDCBA9876543210FEDCBA9876543210");

class cTestFolderReader : public cBookMp3Doc {
public:
  cTestFolderReader() : cBookMp3Doc("mp3", 1) {}
  cTestFolderReader(const cTestFolderReader&) = default;

  // The positions saved, as the paths of their locations.
  std::vector<std::string> saved;

  bool acceptsFile(const char* name, const char*) override
  {
    const std::string extension = path_extension(name);
    return strcasecmp(extension.c_str(), "MP3") == 0 || strcasecmp(extension.c_str(), "TXT") == 0;
  }
  // One folder is one book, compared with the location at the cursor.
  bool isSameBook(cMedia& media, const std::string& path) override
  {
    const cStackElementMp3Doc* top = currentLocation();
    return media.getGuid() == top->m_media.getGuid() && path_parent(path) == path_parent(top->path_);
  }
  void saveBookAndVolumePosition(const cStackElementBase* location) override
  {
    const auto* folder = static_cast<const cStackElementMp3Doc*>(location ? location : currentLocation());
    saved.push_back(folder->path_);
  }
  cBookBase* clone(bool push) override
  {
    auto* copy = new cTestFolderReader(*this);
    copy->saved.clear();
    if (push) {
      cStackElementMp3Doc top = *currentLocation();
      copy->setLocation(&top.m_media, &top.path_, top.offset_, true);
    }
    return copy;
  }
  cBookBase& assign(const cBookBase& other) override
  {
    assignFolderBase(static_cast<const cTestFolderReader&>(other));
    return *this;
  }

  // Views for the tests.
  const cSfFile* currentFile() const { return current_file_; }
  std::string currentFilePath() const { return current_file_ ? current_file_->getRelativePath() : "<none>"; }
  int progressMethod() const { return progress_method_; }
  void setNavMode(bool on) { nav_mode_ = on; }

  int sayCurrentItem(int) override { return 1; }
  int loadPassBy() override { return 0; }
  void changePassBy(int) override {}
  void resetPassBy() override {}
  void loadLastMedia(cMedia&) override {}
  void saveMedia() override {}
  void savePassBy() override {}
  int restorePassBy() override { return 0; }
  int loadBookForMedia(cMedia&) override { return 0; }
  int play() override { return 3; }
  void goBeginFragment(int, bool) override {}
  void goBeginVolume(int, bool) override {}
  void sayPassBy() override {}
  int sayPositionInfo(int) override { return 1; }
  bool stepByPassBy(bool) override { return false; }
  int stepByFragment(bool) override { return 0; }
  void sayNoBooks() override {}
  const char* noBooksMessage() override { return "MSGID_AUDIOFILE_NF"; }
  bool isMediaTypeSupported(int) override { return true; }
  const char* lastPlayedTable() override { return "last_played_mp3"; }
  void sayModeHelp() override {}
};

class cFolderTest : public spoken_test::cSpokenTest {
protected:
  cFolderTest()
  {
    known({"FILE", "FOLDER", "ROOT_FOLDER", "NEXT_FILE", "PREV_FILE", "NEXT_FOLDER", "PREV_FOLDER", "FIRST_FILE",
           "LAST_FILE", "FIRST_FOLDER", "LAST_FOLDER", "JUMP_CANCEL", "JUMP_REPEAT", "1ST_FILE_OF_FOLDER",
           "BOOKMARK_SET", "BOOKMARK_NOT_SET", "BOOKMARK", "FIRST_BOOKMARK", "LAST_BOOKMARK", "NUMBER",
           "RECFOLDER_MEMO"});
    for (const char* file : {"A/a1.mp3", "A/a2.MP3", "A/notes.doc", "B/b1.txt", "B/b2.mp3"})
      m_root.writeFile("/External Card/" + std::string(file), "x");
    cStackMp3Doc::instance().clear();
  }
  ~cFolderTest() override { cStackMp3Doc::instance().clear(); }

  // Opens the reader's tree on the card at `path` (offset 0) as a reader opens its last book:
  // in the current location, so that the history holds that one location.
  void open(cTestFolderReader& reader, const std::string& path, const cMedia& media = kCard)
  {
    cMedia medium = media;
    ASSERT_TRUE(reader.createTree(medium, true));
    ASSERT_EQ(reader.loadBook(medium, path, 0, false), 1) << path;
    newLines();
  }

  static cStackElementMp3Doc& top() { return *cStackMp3Doc::instance().currentMp3Doc(); }
  static size_t depth() { return cStackMp3Doc::instance().size(); }
};

}  // namespace folder_test
