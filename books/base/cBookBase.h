// The common base of every book reader (talking books, DAISY books, text documents, the
// player): the run loop of a book mode, the pending announcements through which every
// navigation step is reported, the 15-second repeat windows, the loud rewind and the change
// of medium. Everything that depends on the kind of book is a virtual operation.
// Main thread only.
#pragma once

#include "app/modes/book_reader.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cComplexPhrase;
class cMedia;
class cStackElementBase;

// Command codes of a book mode: the play results of the playback object and the readers' own.
enum eBookCommand : int {
  ePlayRewindPastEnd = 9,
  ePlayRewindPastBegin = 10,
  ePlayNoConnection = 24,
  ePlayKeyStepForward = 26,
  ePlayKeyStepBackward = 27,
  ePlayKeyKbdHelp = 28,
};

// What a pending announcement does at the flush.
enum eAnnounceAction : int {
  eAnnounceNothing = 0,
  eAnnounceSignalNext = 1,      // signal 3
  eAnnounceSignalPrevious = 2,  // signal 6
  eAnnounceSignalPlay = 3,      // signal 5
  eAnnounceSignalError = 4,     // signal 4
  eAnnounceSpeak = 5,
};

class cBookBase : public cBookReader {
public:
  cBookBase();
  cBookBase(const cBookBase& other);
  cBookBase& operator=(const cBookBase&) = delete;
  ~cBookBase() override;

  virtual int currentFragmentNumber();
  // Fills the values spoken for kinds 54 to 60 (names and file names in Windows-1251).
  virtual void getAnnouncementTexts(int& number, std::string& name, std::string& fileName);
  virtual int currentBookNumber();
  virtual int loadPassBy() = 0;
  virtual cMedia& currentMedia() = 0;
  // Stores the reading position of `location` (an element of the reader's location stack), or
  // of the current location when null.
  virtual void saveBookAndVolumePosition(const cStackElementBase* location) = 0;
  virtual void changePassBy(int direction) = 0;
  virtual void resetPassBy() = 0;
  virtual void loadLastMedia(cMedia& out) = 0;
  virtual void saveMedia() = 0;
  virtual void savePassBy() = 0;
  virtual int restorePassBy() = 0;
  // 1 ready, 0 no book of this kind on the medium, 2 ready in navigation mode, else failure.
  virtual int loadBookForMedia(cMedia& media) = 0;
  virtual int play() = 0;
  virtual int stepByOtherPassBy(int direction, int level);
  virtual void setOffset(int ms) = 0;
  virtual void goBeginFragment(int push, bool announce) = 0;
  virtual void goBeginBook(int push, bool announce) = 0;
  virtual void goBeginVolume(int push, bool announce) = 0;
  virtual int goBeginByRepeat();
  virtual void sayPassBy() = 0;
  // Returns 0 when the speech was broken off by a key.
  virtual int sayPositionInfo(int level) = 0;
  virtual int sayCurrentItem(int detail);
  // False ends the run.
  virtual bool stepByPassBy(bool forward) = 0;
  // 0 ends the run.
  virtual int stepByFragment(bool forward) = 0;
  // kind 0 previous, 1 next (folder readers: 2 reload, 4 restart); 2 or more when handled.
  virtual int goNextFragment(int kind, bool push, bool quietAtEnd, bool dropCurrent, bool rewinding) = 0;
  virtual int rewindIntoNeighbourBook(bool forward) = 0;
  virtual int continueRewindBackward() = 0;
  virtual int continueRewindForward() = 0;
  virtual bool goNextAtEnd();
  virtual void resetRepeatTimers() = 0;
  bool recentBookmarkId(int64_t* id) override = 0;
  virtual int bkmInsert() = 0;
  int deleteLastBookmark() override = 0;
  int deleteAllBookmarks() override = 0;
  bool recordBookmarkVoiceLabel() override = 0;
  bool deleteBookmarkVoiceLabel() override = 0;
  // mode 0 previous, 1 next, 7 the bookmark numbered `number`.
  int goBookmark(int mode, int64_t number, bool push) override = 0;
  void sayCurrentBookmark(bool goWord) override = 0;
  virtual cComplexPhrase& appendBookmarkText(cComplexPhrase& out, bool numberWord) = 0;
  virtual bool jumpRepeatOrCancel(bool repeat) = 0;
  virtual void sayNoBooks() = 0;
  virtual const char* noBooksMessage() = 0;
  virtual void startLoudRewind(bool forward);
  virtual void stopLoudRewind(int context);
  virtual int calcRewindDistance(bool advance);
  virtual bool chooseMedia(cMedia& out, const cMedia* start, bool started);
  virtual bool isMediaTypeSupported(int mediaType) = 0;
  bool getAbsolutePlaypos(int* posMs, int* totalMs) override;
  bool setAbsolutePlaypos(int posMs, int flag) override;
  virtual int sayTitleAndAuthor();
  virtual cComplexPhrase& appendTitleAndAuthor(cComplexPhrase& out);
  virtual cComplexPhrase& appendBookState(cComplexPhrase& out);
  virtual int bkmGetIdList(std::vector<int64_t>& out) = 0;
  int goBookNumber(int n, int last, bool push) override = 0;
  bool goFragmentNumber(int n, bool push) override = 0;
  virtual const char* lastPlayedTable() = 0;
  virtual int popLocation() = 0;
  virtual bool bookMenu(bool recent);
  virtual int setReady(bool ready);
  virtual bool changeMedia(int direction);
  // A new reader of the same class; with push a new location is pushed on the shared stack.
  virtual cBookBase* clone(bool push) = 0;
  virtual cBookBase& assign(const cBookBase& other) = 0;
  virtual void sayPlayError();
  virtual int startPlaying();
  virtual void onFirstPlay();
  virtual void onStop(bool sayStop, bool flag);
  virtual void finish(bool sayStop, bool flag);
  virtual void sayModeHelp() = 0;
  virtual bool passByNeedsAnnouncement();

  // cBookReader
  void run(bool navMode) override;
  void flushAnnouncements() override;

  // Stores the action for the current aloud scheme (0..3; any other stores 0), replacing a
  // pending action of the same kind.
  void announce(int kind, int action0, int action1, int action2, int action3);
  // Removes a pending kind and performs its action; true when the caller is to speak it.
  bool takeAnnouncement(int kind);

  // 0 book ready, 1 failure, 3 no media at all, 4 no book on the medium, 5 ready in navigation.
  int selectLastMedia(cMedia& current);
  int waitNavigationCommand();

  bool isRepeatWindowOpen();
  bool isPlayAgainWindowOpen();
  int openBookmarkWindow();
  bool isBookmarkWindowOpen();

  // Milliseconds since 1970 on the local clock, as the windows count them.
  static int64_t localNowMs();
  // The length of the Play-again, GoBegin and bookmark windows.
  static constexpr int64_t kRepeatWindowMs = 15000;

  // How often a playing reader stores where it is, in program time: a crash or a power cut
  // then costs at most this much listening (with the step back that resuming makes).
  static constexpr uint32_t kKeepPlaceMs = 30000;
  // For the readers' play loops: true once kKeepPlaceMs of program time has passed since the
  // place was last kept, and the count starts again; the reader then stores its live position.
  bool placeDue();

  // Whether the reader waits for navigation keys instead of playing.
  bool isNavMode() const { return nav_mode_; }

protected:
  // The base part of a copy (clone and assign of every reader).
  void assignBase(const cBookBase& other);
  // Rebuilds the media list with the kinds this reader supports.
  void enumerateMedia();
  // The medium's name and, for the internal card, a pause and its record folder.
  static cComplexPhrase& appendMediaWords(cComplexPhrase& phrase, const cMedia& media);
  // Performs one command of the run loop; false when it ends the run.
  bool performCommand(int command);
  // Before playing goes on after a command (a step, a new book, the next fragment): stores the
  // position, the medium and the settings, so that a crash finds the reader where it went.
  void keepPlaceBeforePlaying();
  // Ends a running loud rewind after the command that playing (or a navigation key) gave,
  // unless the command carries it on with its key still held.
  void endFinishedLoudRewind(int command);

  // The step callback drives the loud rewind's members.
  friend int loudRewindStep(int event, int position, cBookBase* reader);

  unsigned rewind_step_ = 0;
  std::map<int, int> announcements_;
  bool nav_mode_ = false;
  bool book_removed_ = false;
  bool nofiles_ = false;
  int64_t rewind_next_step_ = 0;
  int rewind_backward_ = 0;
  int64_t repeat_deadline_ = 0;
  int64_t play_again_deadline_ = 0;
  bool bookmark_recent_ = false;
  int go_begin_count_ = 0;
  bool started_ = false;
  // Where the run stands in keeping its place (not copied: they belong to the run).
  uint32_t place_kept_tick_ = 0;
  bool place_moved_ = false;
};

// Appends the position, "MSGID_COMMON_TIME" and the length in whole seconds ("MSGID_UNKNOWN_NEUTRAL"
// for a length of 0xFFFFFFFF).
cComplexPhrase& AppendPositionAndTotalTime(cComplexPhrase& phrase, unsigned posMs, unsigned totalMs);
// The same in a phrase of its own; 1 spoken to the end, 0 broken off.
int SayPositionAndTotalTime(unsigned posMs, unsigned totalMs);
