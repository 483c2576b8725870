// The reader of the DAISY mode: a DAISY 2.02 or DAISY 3 book is a folder whose entry file
// ("ncc.html" or a package ".opf") the folder tree lists as the book. The book's navigation is
// converted once into a binary navigation file beside it and loaded whole; the reader then
// plays it clip range by clip range and moves by the units the book offers (headings, pages,
// groups, phrases, books, media, time and bookmarks). Main thread only.
#pragma once

#include "books/daisy/daisy_navfile.h"
#include "books/folder/cBookMp3Doc.h"
#include "sound/player/cPlayFile3.h"
#include "sound/player/daisy_clip.h"

#include <string>
#include <vector>

class cBookDaisy : public cBookMp3Doc {
public:
  cBookDaisy();
  cBookDaisy(const cBookDaisy& other);
  cBookDaisy& operator=(const cBookDaisy&) = delete;
  ~cBookDaisy() override;

  // cBookBase
  void getAnnouncementTexts(int& number, std::string& name, std::string& fileName) override;
  int loadPassBy() override;
  void saveBookAndVolumePosition(const cStackElementBase* location) override;
  void changePassBy(int direction) override;
  void resetPassBy() override;
  void loadLastMedia(cMedia& out) override;
  void saveMedia() override;
  void savePassBy() override;
  int restorePassBy() override;
  int loadBookForMedia(cMedia& media) override;
  int play() override;
  void goBeginFragment(int push, bool announce) override;
  void goBeginBook(int push, bool announce) override;
  void goBeginVolume(int push, bool announce) override;
  int goBeginByRepeat() override;
  void sayPassBy() override;
  int sayPositionInfo(int level) override;
  int sayCurrentItem(int detail) override;
  bool stepByPassBy(bool forward) override;
  int stepByFragment(bool forward) override;
  // kind 0 previous, 1 next, 2 first record; push records a location; quiet says nothing.
  int goNextFragment(int kind, bool push, bool quiet, bool dropCurrent, bool rewinding) override;
  int continueRewindBackward() override;
  int continueRewindForward() override;
  bool goNextAtEnd() override;
  int goBookmark(int mode, int64_t number, bool push) override;
  void sayNoBooks() override;
  const char* noBooksMessage() override;
  bool isMediaTypeSupported(int mediaType) override;
  bool getAbsolutePlaypos(int* posMs, int* totalMs) override;
  bool setAbsolutePlaypos(int posMs, int flag) override;
  cComplexPhrase& appendTitleAndAuthor(cComplexPhrase& out) override;
  int goBookNumber(int n, int last, bool push) override;
  bool goFragmentNumber(int n, bool push) override;
  const char* lastPlayedTable() override;
  bool bookMenu(bool recent) override;
  cBookBase* clone(bool push) override;
  cBookBase& assign(const cBookBase& other) override;
  void sayModeHelp() override;

  // cBookMp3Doc
  int loadBook(cMedia& media, const std::string& relativePath, int offset, bool push) override;
  bool isSameBook(cMedia& media, const std::string& path) override;
  bool acceptsFile(const char* name, const char* fullPath) override;
  int sayCurrentFileName() override;
  // A clip whose audio cannot be decoded is a damaged file, not a card error: says so with
  // the file's name.
  void sayPlayError() override;

  // Whether a file name is a DAISY entry file: any ".opf", or an ".html" named "...ncc.html",
  // in any letter case.
  static bool isEntryFileName(const char* name);

  // Opens the book of an entry file, converting its navigation first when needed: 1 open,
  // 0 cancelled (or the "~DAISY~" folder could not be made), -1 failure.
  int _openNavfile(const std::string& entryPath);
  // Loads an existing navigation file that still belongs to the entry file.
  bool _tryOpenNavfile(const std::string& entryPath, const std::string& paramsPath, const std::string& navPath);
  // Makes fragment n (from 1) current: 1 done, 0 past the end, -1 no records or n = 0.
  int _seekNavfile(unsigned fragment);
  // The current record, or null (logged and said).
  const sDaisyClipRecord* current_af();
  // Moves to a location; null keeps the current medium, path or fragment. False, with the
  // book cleared, when the book cannot be opened or the fragment does not exist.
  bool setLocation(cMedia* media, const std::string* relativePath, const unsigned* fragment, int offset, bool push);
  // Rebuilds the mask of the units the book offers.
  void buildPassByMask();
  // A step of `type` by the current unit: 1 moved, 0 nothing there, -1 the move failed.
  int stepByUnit(int type, bool push, bool quiet);
  // Moves to a time of the whole book; false when no record holds it.
  bool SetPos(int64_t ms, bool push);
  // The next (+1) or previous (-1) book at its saved position: 1 moved, 0 none or cancelled,
  // -1 failure.
  int load_next_daisy_book(int direction, bool push);

  // The menu's removal: names the book, asks for confirmation, then deleteBookFolder.
  void removeBook();
  // Deletes the open book's folder after the user confirmed, unless the folder is the medium's
  // root or holds another book; says the outcome. True when the book was removed.
  bool deleteBookFolder();
  // Whether a book's folder may be deleted with everything in it: not a medium's root, and no
  // entry file of another book anywhere below it.
  static bool isRemovableBookFolder(const std::string& folder, const std::string& mediumRoot);

  // The reader's state, for its own parts and for tests.
  bool bookRemoved() const { return book_removed_; }
  const std::string& guid() const { return _guid; }
  const std::string& navigationSource() const { return navSource_; }
  const DaisyNavHeader& header() const { return _daisyHeader; }
  unsigned currentFragment() const { return currentFragment_; }
  int passBy() const { return passBy_; }
  int passByMask() const { return passByMask_; }
  void setPassBy(int unit) { passBy_ = unit; }
  void setRewindCarry(int carry) { rewindCarry_ = carry; }
  int locationOffset();

private:
  // The filters of every walk of this reader's tree (the caller word is the reader).
  static int fileFilter(const char* name, const char* fullPath, void* reader);
  static int folderFilter(const char* name, const char* fullPath, void* reader);
  cSfFile* findBook(const std::string& relativePath);

  // Frees the records and forgets the open book.
  void clearBook();
  // Opens the book at a tree node of `media` and moves to its saved position: 1, 0/-1 as
  // _openNavfile, -1 when the move fails.
  int openAtSavedPosition(const cMedia& media, cSfFile* file, bool push);
  // The first or next book of the tree after a loud rewind or a finished book; 1 moved.
  int openFollowingBook(cSfFile* file);
  // The next book after the current one in the tree (folder step); null at the end.
  cSfFile* neighbourBook(int direction);
  // Whether fragment n exists in the open book.
  bool fragmentExists(int64_t fragment) const;
  // The announcements of a step by heading, group or page.
  void announceUnitStep(int unit, bool forward, bool found, bool firstGroupFallback);
  // The record of fragment n; null for none.
  const sDaisyClipRecord* record(unsigned fragment) const;
  // Says what a failed conversion leaves to say and chooses the result of _openNavfile.
  int conversionFailed(const std::string& entryPath, const char* errorText, bool cardFull);
  // The navigation file found no room on the book's card: said so (unless the failed write
  // already said it); 0 (navigation mode).
  int sayCardFull(const std::string& entryPath, bool saidByWrite = false);
  // Whether the clip's medium has gone (a card pulled out).
  bool mediumGone(const DaisyClip& clip);
  // A clip's audio file is missing: named, and reading goes on at the next clip whose audio is
  // there (the book's end when none is); the book, its position and navigation file stay.
  // A pulled medium stops as Stop does. The command code of play.
  int audioMissing(const DaisyClip& clip);
  // Says that an audio file is missing, with its name.
  static void sayAudioMissing(const char* path);
  // The first record from index `first` towards `end` (excluded) by `direction` whose audio
  // file is there; -1 for none.
  int32_t recordWithAudio(int32_t first, int32_t end, int direction) const;
  // A backward step's target passes over records whose audio is missing: the first record with
  // audio after the target and before `from`, else the step is taken again from the target.
  // -1 when no record with audio is left that way; the first missing file is named.
  int32_t backwardTargetWithAudio(int unit, int type, int32_t from, int32_t target);
  // A navigation file has been loaded: a book without a clip has nothing to play, and is said
  // to have no audio. 1 open, 0 said.
  int bookOpened(const std::string& entryPath);

  // The handler of the "MSGID_BOOK_REMOVING" menu item.
  static bool removeBookAction(int context, void* object);
  void copyBookFrom(const cBookDaisy& other);

  std::string _guid;
  std::string navSource_;
  std::vector<sDaisyClipRecord> m_pAudioFragments;
  cDaisyNavTexts navTexts_;  // the records' paths and labels
  unsigned currentFragment_ = 0;
  int audioState_ = 0;
  DaisyNavHeader _daisyHeader{};
  sDaisyNavParams params_;
  int rewindTarget_ = 0;
  int rewindCarry_ = 0;
  std::string currentLabel_;
  int currentPage_ = 0;
  bool spellHeadings_ = false;
  int passBy_ = 1;
  int passByMask_ = 0;
  cPlayFile3 player_;
  std::string badFile_;  // the audio file that the last play could not decode
};
