// What the reader-base tests share: a concrete reader whose book operations are scripted and
// recorded in one journal, and a fixture with the simulated board, a message database whose
// rows say a short word, the transcript read back as short ids, a fixed book clock and keys
// handed to the run loop's mailbox one at a time.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/menus/menu_timer.h"
#include "books/base/book_clock.h"
#include "books/base/cBookBase.h"
#include "books/base/loud_rewind.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/PlayResult.h"
#include "storage/media/cMedia.h"
#include "storage/media/tests/media_fixture.h"
#include "testsupport/cScriptedKeys.h"

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The script and journal of a test reader, shared with its clones.
struct sReaderScript {
  // Calls in the order made, as the method name followed by its recorded arguments, with booleans
  // as 1 or 0, such as "goBeginBook 1 0".
  std::vector<std::string> journal;
  // Results of play(), in order; each may act first (advance the clock, queue a key).
  std::deque<std::function<int()>> plays;
  std::set<int> supported{eMediaTypeIntCard, eMediaTypeOfflineBooks};
  cMedia lastMedia;
  std::deque<int> loadResults;  // loadBookForMedia, then 1
  std::map<int, std::function<int()>> positionInfo;  // sayPositionInfo by level, else 1
  // From here on the results are plain values: a call does not use them up, unlike the queues
  // above, and a test may change them between calls.
  int nextFragment = 2;
  int continueForward = 3;
  int continueBackward = 3;
  int neighbourBook = 3;
  bool stepResult = true;
  bool jumpResult = true;
  int stepByFragmentResult = 1;
  int bookNumber = 0;
  int fragmentNumber = 0;
  // Reported by getAnnouncementTexts, independently of fragmentNumber, so a test that needs the
  // two to agree must set both.
  int textNumber = 0;
  std::string name;
  std::string fileName;
};

// Overrides return what the script holds and mostly leave a journal entry. Those that write none,
// such as setOffset or clearLocations, cannot be checked through the journal.
class cTestReader : public cBookBase {
public:
  explicit cTestReader(std::shared_ptr<sReaderScript> script) : m_script(std::move(script)) {}
  // Copies the pointer to the script, not the script, so a clone writes to the same journal and
  // takes from the same queues. The medium is copied by value.
  cTestReader(const cTestReader& other) = default;

  std::vector<std::string>& journal() { return m_script->journal; }
  // This and the next three methods open state of the base class to the tests.
  size_t pendingCount() const { return announcements_.size(); }
  bool noFiles() const { return nofiles_; }
  void setNavMode(bool on) { nav_mode_ = on; }
  unsigned rewindStep() const { return rewind_step_; }

  int currentFragmentNumber() override { return m_script->fragmentNumber; }
  void getAnnouncementTexts(int& number, std::string& name, std::string& fileName) override
  {
    number = m_script->textNumber;
    name = m_script->name;
    fileName = m_script->fileName;
  }
  int currentBookNumber() override { return m_script->bookNumber; }
  int loadPassBy() override { return 0; }
  cMedia& currentMedia() override { return m_media; }
  // The stack element is not recorded; the journal shows just that the call was made.
  void saveBookAndVolumePosition(const cStackElementBase*) override { note("saveBookAndVolumePosition"); }
  void changePassBy(int direction) override { note("changePassBy " + std::to_string(direction)); }
  void resetPassBy() override { note("resetPassBy"); }
  void loadLastMedia(cMedia& out) override
  {
    note("loadLastMedia");
    out = m_script->lastMedia;
  }
  void saveMedia() override { note("saveMedia"); }
  void savePassBy() override { note("savePassBy"); }
  int restorePassBy() override
  {
    note("restorePassBy");
    return 0;
  }
  int loadBookForMedia(cMedia& media) override
  {
    note("loadBookForMedia " + media.getMountPoint());
    // An empty queue means success without end: with loadResults {0} the first load gives 0 and
    // later ones give 1.
    if (m_script->loadResults.empty()) return 1;
    const int result = m_script->loadResults.front();
    m_script->loadResults.pop_front();
    return result;
  }
  int play() override
  {
    note("play");
    // A script that has run out answers with a stop, so a reader that keeps asking gets an end
    // instead of a read from an empty queue.
    if (m_script->plays.empty()) return ePlayStop;
    // Taken as a copy, since pop_front destroys the queued function before it is called. The step
    // may therefore add further plays itself.
    const auto next = m_script->plays.front();
    m_script->plays.pop_front();
    return next();
  }
  void setOffset(int) override {}
  void goBeginFragment(int push, bool announce) override { note(call("goBeginFragment", push, announce)); }
  void goBeginBook(int push, bool announce) override { note(call("goBeginBook", push, announce)); }
  void goBeginVolume(int push, bool announce) override { note(call("goBeginVolume", push, announce)); }
  void sayPassBy() override { note("sayPassBy"); }
  int sayPositionInfo(int level) override
  {
    note("sayPositionInfo " + std::to_string(level));
    const auto found = m_script->positionInfo.find(level);
    // The function for a level stays in the map and runs again on each call for that level.
    return found == m_script->positionInfo.end() ? 1 : found->second();
  }
  int sayCurrentItem(int detail) override
  {
    note("sayCurrentItem " + std::to_string(detail));
    return 1;
  }
  bool stepByPassBy(bool forward) override
  {
    note(std::string("stepByPassBy ") + (forward ? "1" : "0"));
    return m_script->stepResult;
  }
  int stepByFragment(bool forward) override
  {
    note(std::string("stepByFragment ") + (forward ? "1" : "0"));
    return m_script->stepByFragmentResult;
  }
  int goNextFragment(int kind, bool, bool, bool, bool) override
  {
    // The four flags are left out of the journal, so a test cannot tell calls apart by them.
    note("goNextFragment " + std::to_string(kind));
    return m_script->nextFragment;
  }
  int rewindIntoNeighbourBook(bool forward) override
  {
    note(std::string("rewindIntoNeighbourBook ") + (forward ? "1" : "0"));
    return m_script->neighbourBook;
  }
  int continueRewindBackward() override
  {
    note("continueRewindBackward");
    return m_script->continueBackward;
  }
  int continueRewindForward() override
  {
    note("continueRewindForward");
    return m_script->continueForward;
  }
  void resetRepeatTimers() override { note("resetRepeatTimers"); }
  // Reports no recent bookmark and leaves the output untouched.
  bool recentBookmarkId(int64_t*) override { return false; }
  int bkmInsert() override
  {
    note("bkmInsert");
    return 1;
  }
  int deleteLastBookmark() override { return 0; }
  int deleteAllBookmarks() override { return 0; }
  bool recordBookmarkVoiceLabel() override { return false; }
  bool deleteBookmarkVoiceLabel() override { return false; }
  int goBookmark(int, int64_t, bool) override { return 0; }
  void sayCurrentBookmark(bool) override {}
  cComplexPhrase& appendBookmarkText(cComplexPhrase& out, bool numberWord) override
  {
    if (numberWord) out.appendMessage("MSGID_NUMBER");
    // The fixed 7 is what tests expect to hear after the bookmark message.
    out.appendNumber(7, 0);
    return out;
  }
  bool jumpRepeatOrCancel(bool repeat) override
  {
    note(std::string("jumpRepeatOrCancel ") + (repeat ? "1" : "0"));
    return m_script->jumpResult;
  }
  void sayNoBooks() override
  {
    note("sayNoBooks");
    // Speaks as well as noting, so this call shows up in the transcript and in the journal.
    SayMessageOrSignal(noBooksMessage(), true);
  }
  const char* noBooksMessage() override { return "MSGID_AUDIOFILE_NF"; }
  bool isMediaTypeSupported(int mediaType) override { return m_script->supported.count(mediaType) != 0; }
  int bkmGetIdList(std::vector<int64_t>&) override { return 0; }
  int goBookNumber(int, int, bool) override { return -1; }
  bool goFragmentNumber(int, bool) override { return false; }
  const char* lastPlayedTable() override { return "last_played_mp3"; }
  int popLocation() override { return 0; }
  bool bookMenu(bool recent) override
  {
    note(std::string("bookMenu ") + (recent ? "1" : "0"));
    return false;
  }
  // Made with new and not kept here, so the receiver has to delete it.
  cBookBase* clone(bool) override { return new cTestReader(*this); }
  cBookBase& assign(const cBookBase& other) override
  {
    assignBase(other);
    // The cast is valid only if `other` is a cTestReader too. m_script is not taken over: the
    // target keeps its own script and journal.
    m_media = static_cast<const cTestReader&>(other).m_media;
    return *this;
  }
  void sayModeHelp() override { note("sayModeHelp"); }
  void onStop(bool sayStop, bool flag) override { note(call("onStop", sayStop, flag)); }
  void clearLocations() override {}

private:
  void note(const std::string& entry) { m_script->journal.push_back(entry); }
  static std::string call(const char* name, int a, bool b)
  {
    return std::string(name) + " " + std::to_string(a) + " " + (b ? "1" : "0");
  }

  std::shared_ptr<sReaderScript> m_script;
  cMedia m_media;
};

// A play() step that returns `command`.
inline std::function<int()> returns(int command)
{
  return [command] { return command; };
}

// Tests fill m_script, queue keys with feedKeys, then call runReader and compare the journal. The
// feeder thread uses members of this object, so it must have ended before they are destroyed.
class cBookTest : public cMediaTest {
protected:
  cBookTest()
  {
    known({"PLAY", "STOP", "NO_MEDIAS", "PLAY_COMPLETED", "ERROR", "CANCELLED_1", "AUDIOFILE_NF",
           "INTERNAL_MEMORY", "MEDIA_OFFBOOKS", "MEDIA_USB", "EXTERNAL_CD", "CHOOSE_CARD_EXT", "RECFOLDER_MEMO",
           "CARD_ERROR", "INTERNAL_F", "SILENCE"});
    book_clock_set_for_test(kStartMs);
    // The mailbox and the rewind state are global, so whatever an earlier test left there is
    // dropped first.
    kbd_take_pending_key();
    kbd_reset_rewind();
    m_script->lastMedia = cMedia(eMediaTypeIntCard, 0, "/Internal Card/RUNTIME/RECORDS");
  }
  ~cBookTest() override
  {
    // Comes first: a feeder still running could put a key into the mailbox after the last line has
    // emptied it.
    stopFeeding();
    book_clock_set_for_test(-1);
    // Global as well; a test that shortened the timeout would otherwise change the ones after it.
    g_menu_timer_reload = STD_NAVIGATION_TIMEOUT;
    kbd_take_pending_key();
  }

  // Hands `keys` to the mailbox one by one, each once the one before has been taken.
  void feedKeys(std::vector<int> keys)
  {
    // Runs on its own thread because the test's thread is busy inside the reader taking the keys.
    // `keys` is captured by value since the lambda outlives this call.
    m_feeder = std::async(std::launch::async, [this, keys] {
      for (int key : keys) {
        if (!scripted_wait_until([this] { return m_stopFeeding.load() || kbd_pending_key() == eScanNone; }))
          return;
        // The wait above also ends when stopping is asked for; without this second look one more
        // key would be handed over.
        if (m_stopFeeding.load()) return;
        kbd_replace_pending_key(key);
      }
    });
  }
  // May be called twice, as runReader and the destructor do: wait leaves the future valid. The
  // flag stays set, so keys fed afterwards are not delivered.
  void stopFeeding()
  {
    m_stopFeeding = true;
    if (m_feeder.valid()) m_feeder.wait();
  }

  // Runs the reader to its end; its journal.
  std::vector<std::string> runReader(bool navMode)
  {
    m_reader.run(navMode);
    // The keys that the reader did not take are given up here, so the feeder is not left waiting
    // for an empty mailbox.
    stopFeeding();
    return m_script->journal;
  }

  // Counts from the fixed time, so calls add up: two of 500 ms move the clock by one second.
  void advanceClock(int64_t ms) { book_clock_set_for_test(book_clock_now_ms() + ms); }

  // A whole number of seconds, so advancing by 1000 ms reaches exactly the next one.
  static constexpr int64_t kStartMs = 1'800'000'000'000;

  // Must stay above m_reader, whose initializer copies this pointer; members are built in the
  // order of declaration.
  std::shared_ptr<sReaderScript> m_script = std::make_shared<sReaderScript>();
  cTestReader m_reader{m_script};
  std::future<void> m_feeder;
  std::atomic<bool> m_stopFeeding{false};
};
