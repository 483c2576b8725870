/*
 * Finds the message id that names a character, together with the character's class. Small tables
 * of letters and signs are merged by build_map() into one map keyed by UTF-16 unit, built on first
 * use and kept until the program ends. InitCharNames() only brings that work forward, and
 * char_name_find() looks characters up in the same map. A capital and its small letter share one
 * id and differ in class.
 */
#include "sound/messages/CharNameMap.h"

#include "sound/numbers/number_words.h"

namespace {

// Russian letters in alphabet order from А; Ё stands apart in UTF-16.
const char* const kRussianNames[] = {
    "MSGID_RU_A",  "MSGID_RU_Be", "MSGID_RU_Ve",   "MSGID_RU_Ge",  "MSGID_RU_De",       "MSGID_RU_Ye", "MSGID_RU_Yo",
    "MSGID_RU_Zhe", "MSGID_RU_Ze", "MSGID_RU_I",   "MSGID_RU_Iy",  "MSGID_RU_Ka",       "MSGID_RU_El",
    "MSGID_RU_Em", "MSGID_RU_En", "MSGID_RU_O",    "MSGID_RU_Pe",  "MSGID_RU_Re",       "MSGID_RU_Se",
    "MSGID_RU_Te", "MSGID_RU_U",  "MSGID_RU_Fe",   "MSGID_RU_Ha",  "MSGID_RU_Tse",      "MSGID_RU_Che",
    "MSGID_RU_Sha", "MSGID_RU_Scha", "MSGID_RU_HardSign", "MSGID_RU_FuckingLetter", "MSGID_RU_SoftSign",
    "MSGID_RU_E",  "MSGID_RU_Yu", "MSGID_RU_Ya"};

// Indexed by distance from A, so the order must follow the Latin alphabet without gaps.
const char* const kLatinNames[] = {"MSGID_EN_A", "MSGID_EN_B", "MSGID_EN_C", "MSGID_EN_D", "MSGID_EN_E",
                                   "MSGID_EN_F", "MSGID_EN_G", "MSGID_EN_H", "MSGID_EN_I", "MSGID_EN_J",
                                   "MSGID_EN_K", "MSGID_EN_L", "MSGID_EN_M", "MSGID_EN_N", "MSGID_EN_O",
                                   "MSGID_EN_P", "MSGID_EN_Q", "MSGID_EN_R", "MSGID_EN_S", "MSGID_EN_T",
                                   "MSGID_EN_U", "MSGID_EN_V", "MSGID_EN_W", "MSGID_EN_X", "MSGID_EN_Y",
                                   "MSGID_EN_Z"};

struct SignName {
  uint16_t c;
  const char* msgid;
};

// Each entry carries its own code, so the order is free; a repeated code would replace the earlier
// name.
const SignName kSigns[] = {
    {u' ', "MSGID_SPACE"},           {u'!', "MSGID_EXCLAMATION_SIGN"}, {u'"', "MSGID_DOUBLE_QUOTA"},
    {u'#', "MSGID_HASH"},            {u'$', "MSGID_DOLLAR"},           {u'%', "MSGID_PERCENT1"},
    {u'&', "MSGID_AMPERSAND"},       {u'\'', "MSGID_APOSTROF"},        {u'(', "MSGID_LEFT_PARENTHESIS"},
    {u')', "MSGID_RIGHT_PARENTHESIS"}, {u'*', "MSGID_STAR"},           {u'+', "MSGID_PLUS"},
    {u',', "MSGID_COMA"},            {u'-', "MSGID_MINUS"},            {u'.', "MSGID_DOT"},
    {u'/', "MSGID_SLASH"},           {u':', "MSGID_COLON"},            {u';', "MSGID_SEMINCOLON"},
    {u'<', "MSGID_LESS"},            {u'=', "MSGID_EQUAL_SIGN"},       {u'>', "MSGID_MORE"},
    {u'?', "MSGID_QUESTION_SIGN"},   {u'@', "MSGID_AT_SIGN"},          {u'[', "MSGID_LEFT_BRACKET"},
    {u'\\', "MSGID_BACK_SLASH"},     {u']', "MSGID_RIGHT_BRACKET"},    {u'^', "MSGID_CIRQUMFLEX"},
    {u'_', "MSGID_UNDERSCORE"},      {u'`', "MSGID_BACK_APOSTROF"},    {u'{', "MSGID_LEFT_BRACE"},
    {u'|', "MSGID_PIPE_SIGN"},       {u'}', "MSGID_RIGHT_BRACE"},      {u'~', "MSGID_TILDA"}};

// Both codes are written out because the distance between the cases varies: 1 for 0x04D8 and
// 0x04D9, but 0x50 for 0x0406 and 0x0456.
struct KazakhName {
  uint16_t capital;
  uint16_t small;
  const char* msgid;
};

const KazakhName kKazakh[] = {{0x04D8, 0x04D9, "MSGID_CYR_SCHWA"},
                              {0x0492, 0x0493, "MSGID_CYR_GHE_WITH_STROKE"},
                              {0x049A, 0x049B, "MSGID_CYR_KA_WITH_DESCENDER"},
                              {0x04A2, 0x04A3, "MSGID_CYR_EN_WITH_DESCENDER"},
                              {0x04E8, 0x04E9, "MSGID_CYR_BARRED_O"},
                              {0x04B0, 0x04B1, "MSGID_CYR_STRAIGHT_U_WITH_STROKE"},
                              {0x04AE, 0x04AF, "MSGID_CYR_STRAIGHT_U"},
                              {0x04BA, 0x04BB, "MSGID_CYR_SHHA"},
                              {0x0406, 0x0456, "MSGID_CYR_BYELORUSSIAN_UKRAINIAN_I"}};

constexpr uint16_t kCapitalA = 0x0410;
constexpr uint16_t kSmallA = 0x0430;
constexpr uint16_t kCapitalYo = 0x0401;
constexpr uint16_t kSmallYo = 0x0451;
constexpr int kYoPosition = 6;  // Ё follows Е in the alphabet

CharNameMap build_map()
{
  CharNameMap map;
  // Counts places in the 33-letter alphabet, Ё included, while the code ranges from А and а hold
  // only 32 letters.
  int position = 0;
  for (const char* msgid : kRussianNames) {
    if (position == kYoPosition) {
      map[kCapitalYo] = {eCharRussianCapital, msgid};
      map[kSmallYo] = {eCharRussianSmall, msgid};
    } else {
      // Letters after Ё move back by one to close its gap: Ж at position 7 gets offset 6 and so
      // 0x0416 and 0x0436, and Я at 32 gets 31 and so 0x042F and 0x044F. Е at 5 needs no shift.
      const int offset = position < kYoPosition ? position : position - 1;
      map[static_cast<uint16_t>(kCapitalA + offset)] = {eCharRussianCapital, msgid};
      map[static_cast<uint16_t>(kSmallA + offset)] = {eCharRussianSmall, msgid};
    }
    ++position;
  }
  for (int i = 0; i < 26; ++i) {
    map[static_cast<uint16_t>(u'A' + i)] = {eCharLatinCapital, kLatinNames[i]};
    map[static_cast<uint16_t>(u'a' + i)] = {eCharLatinSmall, kLatinNames[i]};
  }
  // Digits take their ids from the number words, so they need no table here.
  for (int digit = 0; digit <= 9; ++digit) map[static_cast<uint16_t>(u'0' + digit)] = {eCharDigit, msgid_digit(digit)};
  for (const SignName& sign : kSigns) map[sign.c] = {eCharSign, sign.msgid};
  for (const KazakhName& letter : kKazakh) {
    map[letter.capital] = {eCharKazakhCapital, letter.msgid};
    map[letter.small] = {eCharKazakhSmall, letter.msgid};
  }
  return map;
}

}  // namespace

const CharNameMap& char_name_map()
{
  // A local static is built once, even when several threads make the first call together.
  static const CharNameMap map = build_map();
  return map;
}

// Called early, it spares the first lookup the cost of building the map.
void InitCharNames() { char_name_map(); }

const CharName* char_name_find(wchar_t c)
{
  // Checked before the narrowing below, which would otherwise wrap: 0x10041 would become 0x0041
  // and be named as the letter A.
  if (c < 0 || c > 0xFFFF) return nullptr;
  const CharNameMap& map = char_name_map();
  const auto found = map.find(static_cast<uint16_t>(c));
  // The pointer leads into the static map, so the caller may keep it and must not free it.
  return found == map.end() ? nullptr : &found->second;
}
