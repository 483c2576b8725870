// The base of the readers that find their books by walking the folder tree of a medium (DAISY
// books, text documents, the player): the scanned tree and the current file in it, moves by
// file and by folder with their announcements, the shared folder location stack with Jump
// Repeat and Jump Cancel, spoken file names and the folder bookmark store.
#pragma once

#include "books/base/cBookBase.h"
#include "books/bookmarks/cBkmMp3Doc.h"
#include "sound/phrase/cComplexPhrase.h"
#include "storage/scanfolder/scanfolder.h"

#include <memory>
#include <string>

class SoundLoopThread;
class cStackElementMp3Doc;

class cBookMp3Doc : public cBookBase {
public:
  // kind: "daisy", "doc" or "mp3"; scopeFlag 1 keeps bookmarks per folder, 0 per file.
  cBookMp3Doc(const char* kind, int scopeFlag);
  // A tree of its own over `other`'s root, with the current file found again in it.
  cBookMp3Doc(const cBookMp3Doc& other);
  ~cBookMp3Doc() override;

  // Operations this base adds, in their order.
  virtual bool createTree(cMedia& media, bool force);
  // Opens the file at `relativePath` (empty: the first book file) and records the location;
  // a tree of another medium is replaced by `media`'s first. 1 a file was found and made
  // current; 0 none found (or no tree).
  virtual int loadBook(cMedia& media, const std::string& relativePath, int offset, bool push);
  // Whether `media` and `path` are the book open at the location under the stack's cursor.
  virtual bool isSameBook(cMedia& media, const std::string& path) = 0;
  // The file filter of the tree walk: whether `name` is a book file of this reader.
  virtual bool acceptsFile(const char* name, const char* fullPath) = 0;
  virtual int sayCurrentFileName();
  void clearLocations() override;
  // Direction -1 or +1, or 0 to open the first book file of the tree when no file is current.
  virtual int go_next_folder(int direction, int seek);

  // cBookBase operations this base fills.
  void getAnnouncementTexts(int& number, std::string& name, std::string& fileName) override;
  void setOffset(int ms) override;
  void goBeginBook(int push, bool announce) override;
  int goNextFragment(int kind, bool push, bool quietAtEnd, bool dropCurrent, bool rewinding) override;
  int rewindIntoNeighbourBook(bool forward) override;
  int continueRewindBackward() override;
  int continueRewindForward() override;
  void resetRepeatTimers() override;
  bool recentBookmarkId(int64_t* id) override;
  int bkmInsert() override;
  int deleteLastBookmark() override;
  int deleteAllBookmarks() override;
  bool recordBookmarkVoiceLabel() override;
  bool deleteBookmarkVoiceLabel() override;
  int goBookmark(int mode, int64_t number, bool push) override;
  void sayCurrentBookmark(bool goWord) override;
  cComplexPhrase& appendBookmarkText(cComplexPhrase& out, bool numberWord) override;
  bool jumpRepeatOrCancel(bool repeat) override;
  int bkmGetIdList(std::vector<int64_t>& out) override;
  int goBookNumber(int n, int last, bool push) override;
  bool goFragmentNumber(int n, bool push) override;
  int popLocation() override;
  bool bookMenu(bool recent) override;
  int setReady(bool ready) override;
  int sayCurrentItem(int detail) override = 0;
  cMedia& currentMedia() override;

  // Records the location on the folder stack; a null medium or path keeps the current one.
  void setLocation(cMedia* media, const std::string* relativePath, int offset, bool push);
  // Copies the current location's medium, relative path and offset (each may be null).
  void getLocation(cMedia* media, std::string* path, int* offset);
  // Rebuilds the spoken folder and file names for the current file.
  void updateNames();
  // Whether `file` lies in the folder of the current file; false for null.
  bool isSameFolder(const cSfEntity* file) const;
  // Whether the current bookmark has a voice-label file, wherever the book stands now.
  bool recentBookmarkHasLabel() const;

  // The folder filter of every tree walk.
  static bool skipsFolder(const char* name);

protected:
  // The speakable form of the last `names` names of a device path, each as the medium holds it
  // (the tree's Windows-1251 names have lost every character the code page lacks), joined with
  // "/"; empty when nothing sayable is left.
  static std::string spokenPath(const std::string& devicePath, size_t names);
  // The same for a whole path below the medium of `location`.
  static std::string spokenPath(const cStackElementMp3Doc& location, const std::string& relativePath);
  // The speakable name of the location's file, and of the folder that holds it.
  static std::string spokenFileName(const cStackElementMp3Doc& location);
  static std::string spokenFolderName(const cStackElementMp3Doc& location);
  // The base part of a copy: the book base, the bookmark store and the progress method; a
  // tree of its own over the same root with the current file found again.
  void assignFolderBase(const cBookMp3Doc& other);
  // The stack element at the cursor (created when the stack is empty).
  cStackElementMp3Doc* currentLocation();
  // Keeps the bookmark store's view of the current file and location up to date.
  void syncBookmarkPosition();
  // The node at a relative path of the tree, scanning on the way; null without a tree.
  cSfFile* findInTree(const std::string& relativePath);
  // Opens `relativePath` on `media` in a copy of this reader (clone(pushOnClone), then
  // loadBook) and takes the copy over when that worked; loadBook's result.
  int loadInCopy(cMedia& media, const std::string& relativePath, int offset, bool push,
                 bool pushOnClone);
  // clone's shared half: places `copy` at this reader's location, pushed, when `push` is set.
  void placeCopyAtCurrent(cBookMp3Doc& copy, bool push);
  // What an opening of a medium logs: the caller, the subfolder named when the tree cannot be
  // built, and the tag of the line that names the first file when it falls back to it.
  struct sMediaOpenLog {
    const char* function;
    std::string subfolder;
    const char* firstFileTag;
  };
  // Opens `media` in `copy`, a fresh copy of this reader made after the tree was dropped: at
  // the stored file and offset when the tree has it (storedPath null: nothing stored), else at
  // the tree's first book file; the copy is taken over when that worked. 1 opened, 0 no book
  // file, -1 failure.
  int openMediaInCopy(cBookMp3Doc& copy, cMedia& media, const std::string* storedPath, int storedOffset,
                      const sMediaOpenLog& log);

  // The tree walk's filters; the caller word is the reader.
  static int treeFileFilter(const char* name, const char* fullPath, void* reader);
  static int treeFolderFilter(const char* name, const char* fullPath, void* reader);

  cComplexPhrase folder_name_;
  cComplexPhrase file_name_;
  std::unique_ptr<SoundLoopThread> progress_sound_;
  int progress_method_ = 2;
  cSfFile* current_file_ = nullptr;
  std::unique_ptr<cSfDir> root_;
  bool ready_ = false;
  cBkmPosition bookmark_position_;
  std::unique_ptr<cBkmMp3Doc> bookmarks_;
  std::string kind_;
  int scope_flag_ = 0;

private:
  // A tree of its own over the root of `other`'s tree, with `other`'s current file found
  // again in it; `where` names the copy operation in the log.
  void copyTreeOf(const cBookMp3Doc& other, const char* where);
  // The announcements of a step by goNextFragment to the previous or next file.
  void announceFileStep(bool forward, bool sameFolder, bool held, bool quietAtEnd);
  // The announcement at the first or last file, when there is nothing to step to; 3, or 0
  // when the step is to end quietly.
  int announceNoFileStep(bool forward, bool held, bool quietAtEnd);
};
