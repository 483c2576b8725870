// Reading a converted document aloud: sentence after sentence through the synthesiser, or word
// by word and character by character while the listener explores the text, and the position
// questions of the document book (next sentence or paragraph, last offset, page starts).
#pragma once

#include "sound/phrase/cComplexPhrase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cDocDbNavigator;

// Told of reading progress: kind 3 the position changed (to `offset`: a sentence begins, a unit is
// explored), kind 4 reading ended.
enum eSynthProgress { eSynthProgressMoved = 3, eSynthProgressEnded = 4 };
using SynthProgressCallback = void (*)(int kind, int32_t offset, void* userData, int reserved);

class cSynthFileDb : public cComplexPhrase {
public:
  // Results of play besides the play results: a key was handled here and the sentence is read
  // again; keyboard help was asked for.
  static constexpr int kReadAgain = 25;
  static constexpr int kKbdHelp = 28;
  // Start offsets of play and seek: continue after the end, or start at the last sentence.
  static constexpr int32_t kContinueFromEnd = -2;
  static constexpr int32_t kLastSentence = -3;
  // Modes of play: hold-to-skim, and exploring by word, by character and by character name.
  static constexpr int kModeSkim = 3;
  static constexpr int kModeWord = 9;
  static constexpr int kModeChar = 10;
  static constexpr int kModeCharName = 11;

  cSynthFileDb();
  ~cSynthFileDb() override;
  cSynthFileDb(const cSynthFileDb&) = delete;
  cSynthFileDb& operator=(const cSynthFileDb&) = delete;

  // Reads the document at the Windows-1251 path from `start` (an offset, kContinueFromEnd or
  // kLastSentence) in `mode`. 0 error (the database could not be opened: "MSGID_ERROR" was
  // said), 4 the end of the document (also a start past its end, and a database error while
  // stepping: then readFailed() is true and offset() still names the last sentence read),
  // 3 stop, or the key result that ended reading (11, 12 ... 28).
  int play(const std::string& path, int32_t start, int mode);

  // True when the last play ended because the database failed while stepping; the caller
  // ends reading with an error rather than treating 4 as the document's end.
  bool readFailed() const { return m_readFailed; }

  // The character offset of the sentence read (or the unit explored) last; the owner stores it
  // as the reading position after play.
  int32_t offset() const { return m_offset; }

  // The key result of a key waiting now: 1 none or an ignored key, 3 stop, kReadAgain when it
  // was handled here (lock, Sleep, other keys), else the key's play result.
  int checkKeyboard();

  // Positions the open document: 1 at `start`, 0 when it lies past the end of its sentence,
  // -2 for kContinueFromEnd on a document with a last sentence, -1 failure.
  int seek(int32_t start);

  // Position queries; each opens the document, answers and closes it. -1 when it cannot be
  // opened (or the offset is not in it), 0 nothing in that direction, positive moved with
  // the new position in `found`.
  int findParagraph(const std::string& path, int32_t offset, bool forward, int32_t& found);
  // As findParagraph for sentences; `hasMore` tells whether another one follows.
  int findSentence(const std::string& path, int32_t offset, bool forward, int32_t& found,
                   bool& hasMore);
  // The document position after its last character, -1 on failure.
  int32_t getLastOffset(const std::string& path);
  // The start of page `page` and the page count as the database answers them, -1 when the
  // document cannot be opened.
  int queryPage(const std::string& path, int32_t page, int32_t& pageOffset, int32_t& pageCount);

  void setProgressCallback(SynthProgressCallback callback, void* userData);
  // Key codes that do not stop reading; 255 makes every key ignored.
  std::vector<int>& ignoreKeys() { return m_ignoreKeys; }

private:
  int readSentences(int mode);
  int navigate(int mode);
  int exploreStep(int mode, bool forward, std::wstring& unit);
  int heldStep();
  void progress(int kind, int32_t offset);
  int32_t position() const;

  int32_t m_offset = 0;
  bool m_readFailed = false;
  SynthProgressCallback m_callback = nullptr;
  void* m_userData = nullptr;
  std::unique_ptr<cDocDbNavigator> m_navigator;
  std::vector<int> m_ignoreKeys;
  uint32_t m_stepTick = 0;
  int m_stepCount = 0;
  bool m_stepForward = false;
  bool m_stepBackward = false;
};
