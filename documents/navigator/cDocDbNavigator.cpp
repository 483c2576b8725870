// Opening a converted document and the paragraph, sentence and offset steps of the navigator.
#include "documents/navigator/cDocDbNavigator.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "documents/navigator/doc_word_alphabet.h"

#include <algorithm>

// Keeps one sentence of the open database as the current one and moves by replacing it whole. A
// seek or step asks cSentenceDb for a record and hands it to loadSentence, which sets id, offset,
// text, tokens and cursor together. A lookup that finds nothing returns before loading. Until open
// succeeds, the seeks and steps here answer 0.
cDocDbNavigator::cDocDbNavigator(uint32_t firmwareBuild) : m_firmwareBuild(firmwareBuild) {}

cDocDbNavigator::~cDocDbNavigator() = default;

bool cDocDbNavigator::open(const std::string& dbPath) {
  if (m_db)
    return true;
  // The early return above skips this, so a changed setting is not picked up while a database
  // stays open.
  m_skipSym = cSettingsRuntime::getInstance(true)->getInt("skip_sym", 0) != 0;
  auto db = std::make_unique<cSentenceDb>();
  if (!db->open(dbPath)) {
    // Keeping the closed object would make the next open answer true over no file.
    sdlog_error("cDocDbNavigator::open: cannot open %s", dbPath.c_str());
    return false;
  }
  m_db = std::move(db);
  return true;
}

void cDocDbNavigator::loadSentence(const SentenceRecord& record, int32_t id,
                                   int32_t targetOffset) {
  m_id = id;
  m_offset = record.offset;
  m_text = record.textUtf16;
  m_letters.clear();
  // Subtracting in 64 bits avoids overflow for distant offsets. The cursor may equal the length,
  // meaning after the last character: target 500 in a 10-character sentence at 23 gives 10.
  m_cursor = std::clamp<int64_t>(int64_t{targetOffset} - m_offset, 0, textLength());

  m_words.clear();
  DocWord word;
  const auto finishWord = [this, &word]() {
    // Only the first token can lack letters, and m_letters is still empty after it, so no leading
    // blank appears.
    if (!m_letters.empty())
      m_letters += L' ';
    m_letters += word.letters;
    m_words.push_back(std::move(word));
    word = DocWord{};
  };
  for (size_t i = 0; i < m_text.size(); ++i) {
    const wchar_t ch = m_text[i];
    const bool letter = isDocWordLetter(ch);
    // A token starts where a letter follows a non-letter: "e-mail" is cut at index 2 into "e-" and
    // "mail".
    if (i > 0 && letter && !isDocWordLetter(m_text[i - 1])) {
      finishWord();
      word.start = static_cast<int32_t>(i);
    }
    word.text += ch;
    if (letter)
      word.letters += ch;
  }
  if (!m_text.empty())
    finishWord();
}

int cDocDbNavigator::seekOffset(int32_t offset) {
  if (!m_db)
    return 0;
  SentenceRecord record;
  const int32_t id = m_db->sentenceAtOffset(offset, record);
  // Refusing a record that starts after the offset keeps the current sentence when the position
  // lies before the document.
  if (id < 0 || record.offset > offset)
    return 0;
  // No row: a document without sentences, read as one empty sentence.
  loadSentence(record, id, offset);
  return 1;
}

int cDocDbNavigator::seekLast(int32_t& end) {
  if (!m_db)
    return 0;
  SentenceRecord record;
  const int32_t id = m_db->lastSentence(record);
  if (id < 0)
    return 0;
  const int32_t length = static_cast<int32_t>(record.textUtf16.size());
  loadSentence(record, id, record.offset + length);
  end = m_offset + m_cursor;
  return 1;
}

int cDocDbNavigator::prevParagraph() {
  if (!m_db || m_id <= 1)
    return 0;
  SentenceRecord record;
  const int32_t id = m_db->paragraphStart(m_id, true, record);
  if (id <= 0)
    return id;
  loadSentence(record, id, record.offset);
  return 1;
}

int cDocDbNavigator::nextParagraph() {
  if (!m_db)
    return 0;
  SentenceRecord record;
  const int32_t id = m_db->paragraphStart(m_id, false, record);
  if (id <= 0)
    return id;
  loadSentence(record, id, record.offset);
  return 1;
}

int cDocDbNavigator::stepSentence(int direction, std::wstring& text) {
  if (!m_db)
    return 0;
  for (;;) {
    // Ids count up from 1, so there is nothing to look up before sentence 1.
    if (direction < 0 && m_id < 2)
      return 0;
    SentenceRecord record;
    const int32_t id = m_db->sentenceById(m_id + direction, record);
    if (id <= 0)
      return id;
    // Sentences passed over are loaded too, so a step that then runs out leaves the last of them
    // current.
    loadSentence(record, id, record.offset);
    const std::wstring& handedOut = m_skipSym ? m_letters : m_text;
    if (!handedOut.empty()) {
      text = handedOut;
      return 1;
    }
  }
}

int cDocDbNavigator::prevSentence(std::wstring& text) {
  return stepSentence(-1, text);
}

int cDocDbNavigator::nextSentence(std::wstring& text) {
  return stepSentence(1, text);
}
