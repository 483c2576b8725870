// The reader of the talking-books mode: books that are folders of audio files named by a book
// file (".lgk" or ".m3u") on the external card, USB disks and CDs, and the internet books of
// books2.db, shown as the offline-books medium. The reader's position is the current element
// of the program-wide talking-book location stack, so that a copy, or the next run of the
// mode, finds it again. Main thread only.
#pragma once

#include "books/base/cBookBase.h"
#include "books/book/cBkmBook.h"
#include "books/bookfiles/BookFragment.h"
#include "books/stacks/cStackBook.h"
#include "storage/inetbooks/dbInternetBookStorage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One of the reader's three internet-book lists (eInetBookList).
struct sInetBookList {
  std::vector<InetBookPosition> books;  // in id order
  bool loaded = false;                  // read once, again only after the flag is cleared
  uint32_t lastId = 0;                  // the id last played in the list
};

// The reader's navigation levels.
enum eBookPassBy : int {
  eBookPassByMedia = 0,
  eBookPassByLists = 1,  // offline-books medium only
  eBookPassByBooks = 2,
  eBookPassByFragments = 3,
  eBookPassByLoudRewind = 4,
  eBookPassByBookmarks = 5,
  eBookPassByProgressive = 6,
};

class cPlayFile3;

class cBookBook : public cBookBase {
public:
  cBookBook();
  cBookBook(const cBookBook& other);
  cBookBook& operator=(const cBookBook&) = delete;
  ~cBookBook() override;

  // ---- cBookReader / cBookBase, in the order of the base's table ----
  void clearLocations() override;
  int currentFragmentNumber() override;
  int currentBookNumber() override;
  int loadPassBy() override;
  cMedia& currentMedia() override;
  void saveBookAndVolumePosition(const cStackElementBase* location) override;
  void changePassBy(int direction) override;
  void resetPassBy() override;
  void loadLastMedia(cMedia& out) override;
  void saveMedia() override;
  void savePassBy() override;
  int restorePassBy() override;
  int loadBookForMedia(cMedia& media) override;
  int play() override;
  void setOffset(int ms) override;
  void goBeginFragment(int push, bool announce) override;
  void goBeginBook(int push, bool announce) override;
  void goBeginVolume(int push, bool announce) override;
  void sayPassBy() override;
  int sayPositionInfo(int level) override;
  int sayCurrentItem(int detail) override;
  bool stepByPassBy(bool forward) override;
  int stepByFragment(bool forward) override;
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
  void sayNoBooks() override;
  const char* noBooksMessage() override;
  bool isMediaTypeSupported(int mediaType) override;
  bool getAbsolutePlaypos(int* posMs, int* totalMs) override;
  bool setAbsolutePlaypos(int posMs, int flag) override;
  int sayTitleAndAuthor() override;
  cComplexPhrase& appendTitleAndAuthor(cComplexPhrase& out) override;
  cComplexPhrase& appendBookState(cComplexPhrase& out) override;
  int bkmGetIdList(std::vector<int64_t>& out) override;
  int goBookNumber(int n, int last, bool push) override;
  bool goFragmentNumber(int n, bool push) override;
  const char* lastPlayedTable() override;
  int popLocation() override;
  bool bookMenu(bool recent) override;
  int setReady(bool ready) override;
  cBookBase* clone(bool push) override;
  cBookBase& assign(const cBookBase& other) override;
  void sayPlayError() override;
  void sayModeHelp() override;

  // ---- opening (cBookBook.cpp, cBookBook_open.cpp) ----
  // The current element of the shared location stack (a default one pushed when empty).
  static cStackElementBook* location();
  // With push a new default element first; then book unless 0, fragment unless 0, offset
  // unless -1, and the medium; the list kind and internet id stay those of the element that
  // was current before.
  void setLocation(const cMedia& media, int book, int fragment, int offset, bool push);
  // Copies the location's values into the outputs given (each may be null).
  void getLocation(cMedia* media, int* book, int* fragment, int* offset);
  // Opens book n of the medium: fragment 0 the first, -1 the last, else this fragment and
  // offset unless the book has a saved position. 1 opened, 0 no such book, -1 lookup
  // failure, -2 bad format (already spoken), other negatives a file error of the book file.
  int loadBook(cMedia& media, int n, int fragment, int offset, bool push);
  // Reads bookfile_ into fragments_: 1 or more success, 0 refused, negative a file error.
  int parseBookfile();
  // Reads internet list k once; the number (from 1) of the entry last played, 0 for none.
  int loadInternetList(int listKind, uint32_t* lastId);
  // Opens entry n (1 when 0) of internet list k: 1 opened, 0 no such entry or no fragment,
  // -1 a book without playlist text.
  int openInternetBook(int n, int listKind, bool push);
  // Whether the location lies on the offline-books medium.
  bool isInternetBook();

  // ---- playing and navigation (cBookBook_play.cpp, cBookBook_nav.cpp) ----
  int playSd();
  int playHttp();
  // Carries a rewind that ran `restMs` past the end (forward) or before the start of the
  // location's fragment into the neighbouring fragments: 1 landed (location set, fragment
  // announced), 9 past the end of the last fragment, 10 before the first.
  int carryRewind(bool forward, int restMs);
  int goNextFragmentSd(int direction, bool push, bool continuous, bool rewind);
  int goNextFragmentHttp(int direction, bool push, bool continuous, bool rewind);
  // The user's held-key step by fragment across books; 3 handled, 0 or -1 failures.
  int stepFragmentHeld(int direction);
  void saveInternetPosition(int listKind, int fragment, int offset, int id);
  // The downloaded percentage after speaking the time and size of the internet book.
  int sayInternetSizeAndTime();
  // The number stepper of the held book and fragment keys: 0 stopped at 1, 1 at the
  // maximum, 2 the key was released.
  int stepNumberHeld(int direction, bool* moved, int maximum, int start, int* number);
  cComplexPhrase& appendBookAndFragment(cComplexPhrase& phrase, bool fragmentOnly);
  int sayBookAndFragment(bool fragmentOnly);

  // ---- internet side, menu, copy and removal (cBookBook_inet.cpp, cBookBook_menu.cpp,
  //      cBookBook_copy.cpp) ----
  int onNavByLists(int direction);
  int sayInternetListName(int listKind);
  void appendAuthorAndName(cComplexPhrase& phrase);
  int MakeInternetBookOffline(uint32_t id);
  int RemoveThisInternetBook();
  int CopyToExternalCard();
  int RemoveFromExternalCard();

  // ---- position report, steps and absolute position (cBookBook_position.cpp) ----
  int stepByBook(bool forward, bool push);
  // Card books: the position in ms over the book, every duration estimated from the first
  // fragment's measured length; 0 when that cannot be measured.
  int estimateDurations(unsigned* totalMs, uint64_t* totalBytes);
  bool fragmentDuration(size_t index, unsigned* ms);
  int completeDurations();
  void _reportAbsolutePlayPos();

  // ---- state, for the reader's parts and for tests ----
  std::vector<BookFragment>& fragments() { return fragments_; }
  std::vector<InetBookFragment>& httpFragments() { return httpfragments_; }
  sInetBookList& internetList(int listKind) { return inet_lists_[static_cast<size_t>(listKind)]; }
  const std::string& bookfile() const { return bookfile_; }
  const std::string& bookGuid() const { return book_guid_; }
  cBkmBook& bookmarks() { return bookmarks_; }
  int passBy() const { return pass_by_; }
  void setPassBy(int level) { pass_by_ = level; }
  bool hideLoudRewind() const { return hide_loud_rewind_; }
  int bitrate() const { return bitrate_; }
  void setBitrate(int kbps) { bitrate_ = kbps; }
  bool isReady() const { return ready_; }
  bool bookRemoved() const { return book_removed_; }
  void setNavMode(bool on) { nav_mode_ = on; }

private:
  // Copies everything but the location (which is shared) from `other`.
  void copyFrom(const cBookBook& other);
  // The path or link of the location's fragment and its index; an empty one sends the reader
  // to the book's beginning (stored) and gives the first fragment's, empty when that is too.
  std::string fragmentPathOrBegin(const char* emptyLogFormat, size_t& index);
  // Keeps what a play of fragment `index` measured: the position, bitrate and duration.
  void learnFromPlay(const cPlayFile3& player, size_t index);
  // Has the player store the live position every little while as it plays.
  void keepPlaceWhilePlaying(cPlayFile3& player);

  std::vector<BookFragment> fragments_;
  std::vector<InetBookFragment> httpfragments_;
  int pass_by_ = eBookPassByBooks;
  bool hide_loud_rewind_ = false;
  std::array<sInetBookList, 3> inet_lists_;
  std::string bookfile_;
  cBkmBook bookmarks_;
  std::string book_guid_;
  int bitrate_ = 0;
  bool ready_ = false;
};
