// Spelling aloud: one character with its class prefix, and a mixed string letter by letter.
#include "sound/messages/aloud_spell.h"
#include "sound/messages/tests/spoken_fixture.h"

using namespace spoken_test;

namespace {

TEST_F(cSpokenTest, OneCharacterIsSpokenWithItsClassPrefix)
{
  const struct {
    wchar_t c;
    bool russianPrefix;
    Ids spoken;
  } cases[] = {
      {L'A', false, {"CAPITAL", "EN_A"}},
      {L'a', false, {"EN_A"}},
      {L'\u042F', false, {"CHAR_CAP", "RU_Ya"}},
      {L'\u042F', true, {"RUS_CHAR_CAP", "RU_Ya"}},
      {L'\u044F', false, {"RU_Ya"}},
      {L'\u044F', true, {"RUS_CHAR", "RU_Ya"}},
      {L'\u04D8', true, {"CYR_SCHWA"}},
      {L'1', false, {"1_1"}},
      {L'2', false, {"2_1"}},
      {L'0', false, {"0"}},
      {L'~', false, {"TILDA"}},
      {L'\u20AC', false, {"UNKNOWN_CHAR", "8", "1000_3", "300", "60", "4"}},
  };
  for (const auto& c : cases) known(c.spoken);
  for (const auto& c : cases) {
    AloudChar(c.c, c.russianPrefix);
    EXPECT_EQ(spoken(), c.spoken) << int(c.c) << " " << c.russianPrefix;
  }
}

TEST_F(cSpokenTest, AStringIsSpelledWithClassChangesOnly)
{
  // "Ab1 Юю-x€Ә": Latin, a digit, a blank, Russian, a sign, Latin again, the euro sign (which
  // Windows-1251 has, but the device cannot name) and a Kazakh letter (which it lacks).
  const Ids expected = {"CAPITAL", "EN_A", "NOTCAPITAL", "EN_B", "1_1", "SPACE", "RUS_CHAR_CAP", "RU_Yu",
                        "RUS_CHAR", "RU_Yu", "MINUS", "NOTCAPITAL", "EN_X", "UNKNOWN_CHAR", "8", "1000_3", "300", "60", "4"};
  known(expected);
  AloudSpellString("Ab1 \xd0\xae\xd1\x8e-x\xe2\x82\xac\xd3\x98");
  EXPECT_EQ(spoken(), expected);
  AloudSpell(nullptr);
  EXPECT_EQ(spoken(), Ids{});
}

}  // namespace
