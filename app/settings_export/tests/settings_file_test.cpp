// The pieces of the file reading that decide what the import accepts: station numbers and
// frequencies, label names, the names of security modes and encryptions, and the text form
// the export gives to bytes XML cannot hold.
#include "app/settings_export/settings_file.h"

#include <gtest/gtest.h>

namespace {

TEST(cSettingsExportFileTest, StationNumbersAreWholeNonNegativeDecimals)
{
  // White space around the number is accepted, since text in an XML element often stands on its
  // own line. A sign is refused even where the value would fit, as in "-0" and "+5". The upper
  // limit is the largest 32-bit int: 2147483647 passes, one more is refused instead of wrapping.
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"7", true, 7},          {"10170", true, 10170},  {"0", true, 0},
      {" 8 ", true, 8},        {"\n9000\n", true, 9000}, {"2147483647", true, 2147483647},
      {"-3", false, 0},        {"-0", false, 0},         {"+5", false, 0},
      {"", false, 0},          {"  ", false, 0},         {"12ab", false, 0},
      {"1 2", false, 0},       {"2147483648", false, 0}, {"0x10", false, 0},
      {"\xd0\xa7", false, 0},
  };
  for (const auto& c : cases) {
    int value = -1;
    EXPECT_EQ(settings_parse_station_number(c.text, value), c.ok) << '"' << c.text << '"';
    // After a refusal the output value is left unchecked, so callers must go by the returned flag
    // and not by the number.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(cSettingsExportFileTest, LabelNamesStayInsideTheirFolder)
{
  // Two dots are fine as part of a longer name; only the bare names "." and ".." are refused
  // below.
  for (const char* name : {"7.MP3", "..MP3", "a..b.mp3", "\xc8\xec\xff.MP3"}) EXPECT_TRUE(settings_label_name_ok(name)) << name;
  // The name is joined to a folder path, so either kind of slash or a drive colon could lead out
  // of that folder.
  for (const char* name : {"", ".", "..", "../x.MP3", "..\\x.MP3", "sub/7.MP3", "C:7.MP3", "/7.MP3", "\\\\host\\x"})
    EXPECT_FALSE(settings_label_name_ok(name)) << name;
}

TEST(cSettingsExportFileTest, SecurityAndEncryptionNames)
{
  // Case is ignored and a hyphen counts as an underscore, but spaces are not trimmed: " WPA" is
  // unknown. The result -1 also covers "unknown", the word the export writes for a number it has
  // no name for.
  const struct {
    const char* text;
    int security;
  } securities[] = {
      {"OPEN", 0},     {"open", 0},         {"SHARED", 1},       {"WPA_PSK", 2}, {"wpa-psk", 2},
      {"Wpa_None", 3}, {"WPA", 4},          {"WPA2", 5},         {"WPA2_PSK", 6}, {"wpa2-psk", 6},
      {"NOT SET", -1}, {"unknown", -1},     {"", -1},            {"WPA3", -1},   {" WPA", -1},
  };
  for (const auto& c : securities) EXPECT_EQ(settings_security_from_text(c.text), c.security) << c.text;
  const struct {
    const char* text;
    int encryption;
  } encryptions[] = {{"DISABLED", 0}, {"wep", 1}, {"TKIP", 2}, {"Aes", 3}, {"NOT SET", -1}, {"unknown", -1}, {"", -1}};
  for (const auto& c : encryptions) EXPECT_EQ(settings_encryption_from_text(c.text), c.encryption) << c.text;
}

TEST(cSettingsExportFileTest, TextsAreGivenAFormXmlCanHold)
{
  // Valid UTF-8 loses only the characters XML forbids, while bytes that are not valid UTF-8 are
  // converted as a whole from Windows-1251. The fields are std::string so that a NUL can be
  // inside: "nul", the NUL and "end" make the length 7. The literal with \x01 is split because a
  // hex escape would swallow the letters b and c as further digits.
  const struct {
    std::string text;
    std::string written;
    bool changed;
  } cases[] = {
      {"plain & <text>", "plain & <text>", false},
      {"\xd0\x94\xd0\xbe\xd0\xbc \xe2\x82\xac", "\xd0\x94\xd0\xbe\xd0\xbc \xe2\x82\xac", false},
      {"tab\tline\nreturn\r", "tab\tline\nreturn\r", false},
      {"a\x01" "b\x1f" "c", "abc", true},
      {std::string("nul\0end", 7), "nulend", true},
      {"\xc4\xee\xec", "\xd0\x94\xd0\xbe\xd0\xbc", true},          // Windows-1251
      {"\xc0\xaf", "\xd0\x90\xd0\x87", true},                      // overlong "/" read as Windows-1251
      {"\xed\xa0\x80", "\xd0\xbd\xc2\xa0\xd0\x82", true},          // a surrogate half
      {"\xef\xbf\xbe!", "!", true},                                // U+FFFE
      {"", "", false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected flag, so the function must set it in both cases and
    // not only when it changes something.
    bool changed = !c.changed;
    EXPECT_EQ(settings_xml_text(c.text, &changed), c.written) << c.text;
    EXPECT_EQ(changed, c.changed) << c.text;
  }
}

TEST(cSettingsExportFileTest, OnlyARootNamedPlayerIsASettingsFile)
{
  // The root's name is matched with its case, and a wrong name is told apart from text that does
  // not parse. A DOCTYPE that names an external file is accepted without that file being needed.
  const struct {
    std::string text;
    int result;
  } cases[] = {
      {"<player/>", eSettingsFileOk},
      {"\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<player>\r\n</player>\r\n", eSettingsFileOk},
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><player><meta><serial>\xc4</serial></meta></player>",
       eSettingsFileOk},
      {"<Player/>", eSettingsFileBadRoot},
      {"<PLAYER/>", eSettingsFileBadRoot},
      {"<settings/>", eSettingsFileBadRoot},
      {"<player>", eSettingsFileBadXml},
      {"", eSettingsFileBadXml},
      {"<player></Player>", eSettingsFileBadXml},
      {"<?xml version=\"1.0\"?><!DOCTYPE player SYSTEM \"http://127.0.0.1:9/p.dtd\"><player/>", eSettingsFileOk},
  };
  for (const auto& c : cases) {
    cSettingsDocument document;
    std::string error;
    EXPECT_EQ(document.parse(c.text.data(), c.text.size(), error), c.result) << c.text;
    // The root is available only after a successful parse, so callers must check the result first.
    EXPECT_EQ(document.root() != nullptr, c.result == eSettingsFileOk) << c.text;
  }

  // A file saved by an editor in Windows-1251 reads as the same text.
  const std::string cp1251 =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><player><meta><serial>\xc4\xee\xec</serial></meta></player>";
  cSettingsDocument document;
  std::string error;
  ASSERT_EQ(document.parse(cp1251.data(), cp1251.size(), error), eSettingsFileOk) << error;
  std::vector<SettingsSectionEntry> meta;
  settings_read_meta(document.root(), meta);
  ASSERT_EQ(meta.size(), 1u);
  // Whatever encoding the file declares, texts come out of the document in UTF-8.
  EXPECT_EQ(meta[0].text, "\xd0\x94\xd0\xbe\xd0\xbc");
}

}  // namespace
