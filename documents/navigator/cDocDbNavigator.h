// A converted document as a listener moves through it: one current sentence with a character
// cursor inside it, steps by paragraph, sentence, word and character across sentence
// boundaries, and the text to speak. The same object converts the document in the first place
// and decides whether a database built earlier can be reused.
#pragma once

#include "documents/charnames/cCharNames.h"
#include "documents/front/doc_types.h"
#include "documents/sentencedb/cSentenceDb.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One token of a sentence: a letter run with the non-letters that follow it up to the next
// run (the first token may hold non-letters only). The tokens of a sentence cover its text.
struct DocWord {
  std::wstring text;
  std::wstring letters;
  int32_t start = 0;  // index of the token's first character in the sentence
};

class cDocDbNavigator : public cCharNames {
public:
  // `firmwareBuild` goes into the version stamp; the speech subsystem passes 0.
  explicit cDocDbNavigator(uint32_t firmwareBuild);
  ~cDocDbNavigator();
  cDocDbNavigator(const cDocDbNavigator&) = delete;
  cDocDbNavigator& operator=(const cDocDbNavigator&) = delete;

  // Converts a document (both paths Windows-1251) into a sentence database; a format code of
  // 0 is looked up from the source name. 0 written, 1 cancelled, 2 failed, 3 converter error,
  // 4 written but not to be stamped, 6 unknown format, 8 converter failed.
  int convert(const std::string& sourcePath, const std::string& dbPath, int32_t encoding,
              ConvProgressCallback callback, void* context, int formatCode);

  // 1 when the database can be reused (its size is the recorded one and its stamp names this
  // converter with a build from `converterVersion` up to the running firmware's), 0 when it
  // must be rebuilt, -1 when the file could not be examined.
  int isConvertedDbCurrent(const std::string& dbPath, uint32_t expectedSize,
                           const char* converterName, uint32_t converterVersion);

  // Stamps a finished database with the converter name (null as empty) and the firmware build;
  // false when the database could not be opened or written.
  bool writeConverterVersion(const std::string& dbPath, const char* converterName);

  // Opens the database; true at once when one is open already (one navigator serves one
  // document). Reads "skip_sym" from the settings.
  bool open(const std::string& dbPath);

  // The open database, for page look-ups; null before open.
  cSentenceDb* database() const { return m_db.get(); }

  // Deletes the database object, closing its file; the next open opens a file again.
  void releaseDatabase() { m_db.reset(); }

  // Positioning: 1 moved, 0 nothing to move to; the paragraph and sentence steps pass a
  // database error on as -1, seekOffset and seekLast answer 0 on it.
  int seekOffset(int32_t offset);
  // Puts the cursor after the last character and stores that document position in `end`.
  int seekLast(int32_t& end);
  int prevParagraph();
  int nextParagraph();
  // The text handed out is the letters-only text when skip_sym is set; sentences whose text
  // to hand out is empty are passed over.
  int prevSentence(std::wstring& text);
  int nextSentence(std::wstring& text);

  // The index of the token holding the cursor (its text handed out and the cursor moved to its
  // start), or the token count when the cursor is past the last token.
  int currentWord(std::wstring& text);
  // The previous or next token with a text to hand out, across sentences; 1 or the result of
  // the sentence step that found nothing.
  int prevWord(std::wstring& text);
  int nextWord(std::wstring& text);

  // One character back or forward, across sentences; 1 or the sentence step's result.
  int nextChar(wchar_t& ch);
  int prevChar(wchar_t& ch);
  // The speakable form or the name of the character at the cursor; 0 when the cursor stands
  // after the last character.
  int currentCharForSpeech(std::wstring& text);
  int currentCharName(std::wstring& text);

  // The current sentence's id (0 before the first one), its document offset and the cursor;
  // the document position is offset + cursor.
  int32_t currentId() const { return m_id; }
  int32_t currentOffset() const { return m_offset; }
  int32_t cursor() const { return m_cursor; }
  const std::wstring& sentenceText() const { return m_text; }
  const std::vector<DocWord>& words() const { return m_words; }

private:
  void loadSentence(const SentenceRecord& record, int32_t id, int32_t targetOffset);
  int stepSentence(int direction, std::wstring& text);
  int32_t textLength() const { return static_cast<int32_t>(m_text.size()); }
  size_t wordAtCursor() const;
  const std::wstring& wordText(const DocWord& word) const;
  int takeWord(size_t index, std::wstring& text);

  uint32_t m_firmwareBuild;
  int32_t m_id = 0;
  int32_t m_offset = 0;
  int32_t m_cursor = 0;
  std::wstring m_text;
  std::wstring m_letters;
  std::vector<DocWord> m_words;
  std::unique_ptr<cSentenceDb> m_db;
  bool m_skipSym = false;
};
