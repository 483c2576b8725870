// The word and character steps of the document navigator.
#include "documents/navigator/cDocDbNavigator.h"

// Walks the tokens and characters of the loaded sentence and turns to prevSentence or nextSentence
// when they run out, returning any result other than 1 unchanged. The cursor is the one position
// kept: the token index is worked out from it on each call, so word and character steps can be
// mixed freely.
size_t cDocDbNavigator::wordAtCursor() const {
  size_t end = 0;
  for (size_t i = 0; i < m_words.size(); ++i) {
    end += m_words[i].text.size();
    if (end > static_cast<size_t>(m_cursor))
      return i;
  }
  return m_words.size();
}

const std::wstring& cDocDbNavigator::wordText(const DocWord& word) const {
  return m_skipSym ? word.letters : word.text;
}

int cDocDbNavigator::takeWord(size_t index, std::wstring& text) {
  // The caller must pass an index below the token count. With the cursor on the token's start,
  // wordAtCursor finds the same token next time.
  m_cursor = m_words[index].start;
  text = wordText(m_words[index]);
  return 1;
}

int cDocDbNavigator::currentWord(std::wstring& text) {
  const size_t index = wordAtCursor();
  if (index < m_words.size())
    takeWord(index, text);
  return static_cast<int>(index);
}

int cDocDbNavigator::prevWord(std::wstring& text) {
  size_t index = wordAtCursor();
  for (;;) {
    while (index > 0) {
      --index;
      if (!wordText(m_words[index]).empty())
        return takeWord(index, text);
    }
    std::wstring sentence;
    const int stepped = prevSentence(sentence);
    if (stepped != 1)
      return stepped;
    // The sentence step left the cursor at 0, so the search restarts behind the last token.
    index = m_words.size();
  }
}

int cDocDbNavigator::nextWord(std::wstring& text) {
  // Counting from one past the token: the first token of a newly loaded sentence is index 0.
  size_t next = wordAtCursor() + 1;
  for (;;) {
    for (; next < m_words.size(); ++next) {
      if (!wordText(m_words[next]).empty())
        return takeWord(next, text);
    }
    std::wstring sentence;
    const int stepped = nextSentence(sentence);
    if (stepped != 1)
      return stepped;
    next = 0;
  }
}

int cDocDbNavigator::nextChar(wchar_t& ch) {
  m_cursor = std::min(m_cursor + 1, textLength());
  while (m_cursor >= textLength()) {
    std::wstring sentence;
    const int stepped = nextSentence(sentence);
    if (stepped != 1) {
      // With skip_sym set, the failed step may have loaded a trailing sentence of symbols with its
      // cursor at 0, so the cursor is put at the end again.
      m_cursor = textLength();
      return stepped;
    }
  }
  ch = m_text[m_cursor];
  return 1;
}

int cDocDbNavigator::prevChar(wchar_t& ch) {
  while (m_cursor <= 0) {
    std::wstring sentence;
    const int stepped = prevSentence(sentence);
    if (stepped != 1)
      return stepped;
    // Stands behind the last character, so that the decrement below lands on it.
    m_cursor = textLength();
  }
  --m_cursor;
  ch = m_text[m_cursor];
  return 1;
}

namespace {

std::wstring toWide(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace

int cDocDbNavigator::currentCharForSpeech(std::wstring& text) {
  // This also covers an empty sentence, and `text` is left as it was.
  if (m_cursor >= textLength())
    return 0;
  text = toWide(charForSpeech(static_cast<char16_t>(m_text[m_cursor])));
  return 1;
}

int cDocDbNavigator::currentCharName(std::wstring& text) {
  if (m_cursor >= textLength())
    return 0;
  text = toWide(charName(static_cast<char16_t>(m_text[m_cursor])));
  return 1;
}
