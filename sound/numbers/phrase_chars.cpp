// The phrase's spelling, file names and storage names.
#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "app/utils/filename_speech.h"
#include "sound/messages/CharNameMap.h"
#include "sound/phrase/cComplexPhrase.h"

#include <string>

namespace {

// The announcement of a letter class, or null for classes that are not announced.
const char* class_prefix(int cls)
{
  // A null result also keeps such a character from changing the remembered class in appendChar.
  switch (cls) {
    case eCharLatinSmall: return "MSGID_NOTCAPITAL";
    case eCharLatinCapital: return "MSGID_CAPITAL";
    case eCharRussianSmall: return "MSGID_RUS_CHAR";
    case eCharRussianCapital: return "MSGID_RUS_CHAR_CAP";
    default: return nullptr;
  }
}

void spell_each(cComplexPhrase& phrase, const std::wstring& text)
{
  for (wchar_t c : text) {
    // Spelling ends at the first null character, even if the string holds more after it.
    if (c == 0) break;
    phrase.appendChar(c);
  }
}

}  // namespace

void cComplexPhrase::appendChar(wchar_t c)
{
  const CharName* name = char_name_find(c);
  // A character without a name is spoken as unknown plus its numeric code, and the remembered
  // class stays as it was.
  if (!name) {
    appendMessage("MSGID_UNKNOWN_CHAR");
    appendNumber(static_cast<int>(c), 0);
    return;
  }
  // Only a change of alphabet or case is announced; the class survives flush.
  if (const char* prefix = class_prefix(name->cls); prefix && name->cls != m_lastCharClass) {
    // Stored only for announced classes, so in "a1b" the digit does not make the second small
    // letter announce its class again.
    m_lastCharClass = name->cls;
    appendMessage(prefix);
  }
  appendMessage(name->msgid);
}

void cComplexPhrase::appendSpelling(const char* text1251)
{
  // Null text adds nothing; the conversion is not called.
  if (!text1251) return;
  spell_each(*this, cu_cp1251_to_unicode(text1251));
}

void cComplexPhrase::appendSpellingUtf8(const char* utf8)
{
  if (!utf8) return;
  spell_each(*this, cu_utf8_to_unicode(utf8));
}

void cComplexPhrase::appendFileName(const char* name1251)
{
  appendText1251(filename_to_speech(name1251).c_str());
}

void cComplexPhrase::appendMediaName(int mediaKind)
{
  static const char* const kMediaNames[] = {"MSGID_CHOOSE_CARD_EXT", "MSGID_MEDIA_USB", "MSGID_EXTERNAL_CD",
                                            "MSGID_INTERNAL_MEMORY", "MSGID_MEDIA_OFFBOOKS"};
  // Kinds count from 1, so kind 1 reads entry 0. The bound 5 is the table's length and must change
  // with it.
  if (mediaKind < 1 || mediaKind > 5) {
    sdlog_assert_failed(".\\cComplexPhrase", 1764, "0");
    return;
  }
  appendMessage(kMediaNames[mediaKind - 1]);
}

void cComplexPhrase::appendRecFolderName(int recFolderKind)
{
  static const char* const kFolderNames[] = {"MSGID_RECFOLDER_MEMO", "MSGID_RECFOLDER_VOICE", "MSGID_RECFOLDER_FM",
                                             "MSGID_RECFOLDER_LIN_IN"};
  // The pause comes before the range check, so an unknown kind still adds a pause but no name.
  appendPause();
  // These kinds count from 0, unlike the media kinds; 3 is the last entry.
  if (recFolderKind < 0 || recFolderKind > 3) return;
  appendMessage(kFolderNames[recFolderKind]);
}
