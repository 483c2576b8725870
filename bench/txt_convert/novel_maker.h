// A Russian "novel" in Windows-1251 as plain-text books are found on readers' cards: chapters of
// paragraphs, one paragraph a line with a blank line between, CR LF line ends; narration and
// dialogue with em dashes, guillemets, ellipses, initials, abbreviations and numbers. The same
// seed gives the same bytes.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

namespace txt_bench {

// Builds the text from the bottom up: words into clauses, clauses into sentences, and those into
// paragraphs that line() encodes and appends to m_out. Every choice draws from the one state in
// m_state, so adding, removing or reordering a draw changes all the text after it. A second make()
// on the same object goes on from where the first left the state and gives other text.
class NovelMaker {
public:
  // About `bytes` of text, ended at a paragraph.
  std::string make(size_t bytes)
  {
    m_out.clear();
    // The size is tested only between paragraphs, so the last one runs past `bytes`; the extra
    // room is meant to hold it without another allocation.
    m_out.reserve(bytes + 4096);
    for (int chapter = 1; m_out.size() < bytes; ++chapter) {
      line(u"Глава " + number(chapter));
      // A chapter has at most 120 paragraphs and is cut short once the size is reached. With
      // `bytes` at 0 not even a heading is written.
      for (int p = 0; p < 120 && m_out.size() < bytes; ++p)
        line(pick(100) < 35 ? dialogue() : narration());
    }
    return m_out;
  }

private:
  // Letters used in these lists need a code in cp1251(), or they come out as question marks.
  static constexpr const char16_t* kNouns[] = {
      u"дом",    u"дорога", u"окно",  u"сад",    u"лошадь", u"письмо", u"город",  u"деревня", u"река",
      u"поле",   u"лес",    u"утро",  u"вечер",  u"ночь",   u"голос",  u"сердце", u"рука",    u"глаза",
      u"дверь",  u"стол",   u"свеча", u"снег",   u"ветер",  u"мысль",  u"жизнь",  u"время",   u"слово",
      u"книга",  u"старик", u"барыня", u"мужик", u"офицер", u"доктор", u"сестра", u"брат",    u"ёлка"};
  static constexpr const char16_t* kVerbs[] = {
      u"сказал",  u"подумал", u"вошёл", u"посмотрел", u"улыбнулась", u"ответил", u"молчал", u"ждала",
      u"шёл",     u"знал",    u"видел", u"помнила",   u"стоял",      u"поехал",  u"читала", u"писал"};
  static constexpr const char16_t* kAdjectives[] = {u"старый",    u"тёмный",   u"длинный", u"тихий",
                                                    u"холодный",  u"белый",    u"знакомый", u"странный",
                                                    u"последний", u"весёлый"};
  static constexpr const char16_t* kSmall[] = {u"и",     u"но",     u"в",     u"на",   u"с",     u"к",
                                               u"по",    u"не",     u"уже",   u"ещё",  u"тоже",  u"потом",
                                               u"вдруг", u"тогда",  u"только", u"как", u"что",   u"когда",
                                               u"где",   u"очень",  u"совсем"};
  static constexpr const char16_t* kNames[] = {u"Иван Петрович", u"Анна Сергеевна", u"Пётр Ильич", u"Наташа",
                                               u"Алёша", u"Марья Дмитриевна", u"князь Андрей"};
  // What trips a sentence splitter: abbreviations, initials, numbers and signs.
  static constexpr const char16_t* kInserts[] = {
      u"т. е.",          u"и т. д.",        u"и т. п.",          u"в 1812 г.",      u"на ул. Садовой",
      u"в д. № 5",       u"им. Пушкина",    u"А. С. Пушкин",     u"Н. В. Гоголь",   u"в XIX в.",
      u"около 5 км",     u"см. стр. 12",    u"г-н Петров",       u"проф. Иванов",   u"т. к.",
      u"в 3 ч. 15 мин.", u"до н. э.",       u"50 руб. 20 коп.",  u"(см. выше)",     u"св. Николая"};
  // Repeated entries are weights: a plain full stop is four of the nine.
  static constexpr const char16_t* kEnds[] = {u".", u".", u".", u".", u"!", u"?", u"...", u"?!", u"…"};

  // A linear congruential step that relies on uint32_t wrapping at 2^32. The low eight bits are
  // dropped because they repeat with short periods in such a generator. The result lies in 0 to
  // below - 1, and `below` must not be 0.
  uint32_t pick(uint32_t below)
  {
    m_state = m_state * 1664525u + 1013904223u;
    return (m_state >> 8) % below;
  }

  template <size_t N>
  const char16_t* any(const char16_t* const (&words)[N])
  {
    return words[pick(N)];
  }

  static std::u16string number(int n)
  {
    std::u16string text;
    for (char c : std::to_string(n)) text += static_cast<char16_t>(c);
    return text;
  }

  static void capitalise(std::u16string& text)
  {
    // Looks past an opening guillemet or bracket, so «дом» becomes «Дом». The text must hold some
    // other character, which clause() ensures with at least four words.
    char16_t& first = text[text.find_first_not_of(u"«(")];
    if (first >= u'а' && first <= u'я') first = static_cast<char16_t>(first - 0x20);
    // ё lies outside the run from а to я, so the subtraction above does not reach it.
    if (first == u'ё') first = u'Ё';
  }

  std::u16string word()
  {
    // Of ten draws three give a noun, two a verb, one an adjective and three a small word; the
    // remaining one gives a name one time in eight and otherwise a noun.
    switch (pick(10)) {
    case 0: case 1: case 2: return any(kNouns);
    case 3: case 4: return any(kVerbs);
    case 5: return any(kAdjectives);
    case 6: return pick(8) == 0 ? std::u16string(any(kNames)) : any(kNouns);
    default: return any(kSmall);
    }
  }

  // Words without the final sign, the first in capitals.
  std::u16string clause()
  {
    std::u16string text;
    // From 4 to 17 words.
    const uint32_t words = 4 + pick(14);
    // An index equal to `words` is never reached by the loop and so stands for no insert; the same
    // holds for quoteAt. One clause in six gets an insert, one in nine a quotation.
    const uint32_t insertAt = pick(6) == 0 ? pick(words) : words;
    const uint32_t quoteAt = pick(9) == 0 ? pick(words) : words;
    for (uint32_t i = 0; i < words; ++i) {
      if (i > 0) text += pick(7) == 0 ? u", " : u" ";
      if (i == insertAt)
        text += std::u16string(kInserts[pick(std::size(kInserts))]) + u" ";
      // A quotation takes the place of one word with two, whereas an insert goes in front of the
      // word and replaces nothing.
      if (i == quoteAt)
        text += u"«" + word() + u" " + word() + u"»";
      else
        text += word();
    }
    capitalise(text);
    return text;
  }

  std::u16string narration()
  {
    std::u16string text;
    // From 2 to 7 sentences, each with its own final sign.
    for (uint32_t s = 0, count = 2 + pick(6); s < count; ++s) {
      if (s > 0) text += u' ';
      text += clause() + any(kEnds);
    }
    return text;
  }

  // "— Words, — said someone. — Words?"
  std::u16string dialogue()
  {
    std::u16string text = u"— " + clause();
    // Half of the paragraphs get the speaker and a second clause; the others are a single remark.
    if (pick(2) == 0) {
      text += pick(3) == 0 ? u"! — " : u", — ";
      text += std::u16string(any(kVerbs)) + u" " + any(kNames) + u". — " + clause();
    }
    return text + any(kEnds);
  }

  void line(const std::u16string& text)
  {
    // Each character becomes exactly one byte, so the size that make() compares is the size of the
    // file.
    for (char16_t c : text) m_out += cp1251(c);
    m_out += "\r\n\r\n";
  }

  static char cp1251(char16_t c)
  {
    if (c < 0x80) return static_cast<char>(c);
    // The 64 letters from А to я follow each other in both encodings: я is 63 after А and gives
    // 0xC0 + 63 = 0xFF. Ё and ё lie outside that run and need cases of their own.
    if (c >= u'А' && c <= u'я') return static_cast<char>(0xC0 + (c - u'А'));
    switch (c) {
    case u'Ё': return '\xA8';
    case u'ё': return '\xB8';
    case u'—': return '\x97';
    case u'…': return '\x85';
    case u'«': return '\xAB';
    case u'»': return '\xBB';
    case u'№': return '\xB9';
    default: return '?';
    }
  }

  std::string m_out;
  uint32_t m_state = 20261214;
};

}  // namespace txt_bench
