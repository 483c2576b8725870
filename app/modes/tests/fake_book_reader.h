// A book reader for the tests of the mode entries and the book menus: it records every call in
// order and answers with the values the test sets. Describing the recent bookmark speaks
// "MSGID_BOOKMARK_GO" (with the go word) and "MSGID_NUMBER", so the description is heard where
// a reader would speak it.
#pragma once

#include "app/modes/book_reader.h"
#include "sound/messages/playmsg.h"

#include <mutex>
#include <string>
#include <vector>

class cFakeBookReader : public cBookReader {
public:
  bool recent = true;
  int deleteLastResult = 1;
  int deleteAllResult = 1;
  bool recordResult = true;
  bool deleteLabelResult = true;
  bool hasPosition = true;
  int positionMs = 0;
  int totalMs = 0;

  void run(bool navMode) override { record(navMode ? "run nav" : "run play"); }
  void clearLocations() override { record("clear locations"); }
  void flushAnnouncements() override { record("announcements"); }

  bool recentBookmarkId(int64_t* id) override
  {
    record("recent");
    if (recent) *id = 3;
    return recent;
  }
  void sayCurrentBookmark(bool goWord) override
  {
    record(goWord ? "say go" : "say");
    if (goWord) SayMessage("MSGID_BOOKMARK_GO", true);
    SayMessage("MSGID_NUMBER", true);
  }
  int deleteLastBookmark() override { return answer("delete last", deleteLastResult); }
  int deleteAllBookmarks() override { return answer("delete all", deleteAllResult); }
  bool recordBookmarkVoiceLabel() override { return answer("record label", recordResult); }
  bool deleteBookmarkVoiceLabel() override { return answer("delete label", deleteLabelResult); }

  bool getAbsolutePlaypos(int* pos, int* total) override
  {
    record("position");
    *pos = positionMs;
    *total = totalMs;
    return hasPosition;
  }
  bool setAbsolutePlaypos(int pos, int flag) override
  {
    record("set position " + std::to_string(pos) + " " + std::to_string(flag));
    return true;
  }

  int goBookNumber(int n, int last, bool push) override
  {
    record("book " + std::to_string(n) + " " + std::to_string(last) + " " + std::to_string(push));
    return 1;
  }
  bool goFragmentNumber(int n, bool push) override
  {
    record("fragment " + std::to_string(n) + " " + std::to_string(push));
    return true;
  }
  int goBookmark(int mode, int64_t number, bool push) override
  {
    record("bookmark " + std::to_string(mode) + " " + std::to_string(number) + " " + std::to_string(push));
    return 1;
  }

  std::vector<std::string> calls()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }

protected:
  void record(const std::string& call)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(call);
  }

private:
  template <typename T>
  T answer(const std::string& call, T result)
  {
    record(call);
    return result;
  }

  std::mutex m_lock;
  std::vector<std::string> m_calls;
};
