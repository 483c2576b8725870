// Reading the update description: the family's entry among others, optional and missing
// children, the description's texts joined and made Windows-1251, bodies as servers write
// them, malformed ones, and the fetch through the web client's slot.
#include "app/update/update_hooks.h"
#include "app/update/update_info.h"

#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bodies may also omit this declaration: the number-matching and fetch tests parse without it, and
// the encoding test writes one of its own.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Parses one body for two families, so the result must follow the version attribute and not the
// position of an entry. Family 302 occurs twice and the first in document order wins: software
// 4902 is read, and 9999 from the later entry is not.
TEST(UpdateDescription, TheEntryOfTheFamilyIsRead)
{
  const std::string body = kHead +
                           "<updates>\n"
                           "  <update version=\"301\" system_image_version=\"7\" software_version=\"100\">\n"
                           "    <full_update_zip>https://u.example/301/full.zip</full_update_zip>\n"
                           "  </update>\n"
                           "  <update version=\"302\" system_image_version=\"13\" software_version=\"4902\" "
                           "babile_version=\"0105\">\n"
                           "    <full_update_zip>https://u.example/302/full.zip</full_update_zip>\n"
                           "    <small_update_zip>https://u.example/302/small.zip</small_update_zip>\n"
                           "    <babile_update_zip>https://u.example/302/Sapvox.zip</babile_update_zip>\n"
                           "  </update>\n"
                           "  <update version=\"302\" software_version=\"9999\">\n"
                           "    <full_update_zip>https://u.example/second.zip</full_update_zip>\n"
                           "  </update>\n"
                           "</updates>\n";
  UpdateInfo info;
  ASSERT_TRUE(ParseUpdateDescription(body, "302", info));
  EXPECT_EQ(info.system_image_version, "13");
  EXPECT_EQ(info.software_version, "4902");
  EXPECT_EQ(info.babile_version, "0105");
  EXPECT_EQ(info.full_update_zip, "https://u.example/302/full.zip");
  EXPECT_EQ(info.small_update_zip, "https://u.example/302/small.zip");
  EXPECT_EQ(info.babile_update_zip, "https://u.example/302/Sapvox.zip");
  // An absent child is no error: its field is the empty string and the parse still succeeds.
  EXPECT_EQ(info.description, "");

  // A fresh record, so that the empty fields below show what this parse left out and cannot be
  // mixed up with values of the first one.
  UpdateInfo other;
  ASSERT_TRUE(ParseUpdateDescription(body, "301", other));
  EXPECT_EQ(other.software_version, "100");
  EXPECT_EQ(other.full_update_zip, "https://u.example/301/full.zip");
  // An absent attribute reads as an empty string, just as an absent child element does.
  EXPECT_EQ(other.babile_version, "");
  EXPECT_EQ(other.small_update_zip, "");
}

// The lookup compares the attribute with 302 as an XPath number, not as text. Outer blanks, a
// leading zero and a zero fraction therefore still match. "302a", "30 2" and the empty string
// convert to NaN, which equals nothing, and -302 is simply another number.
TEST(UpdateDescription, TheFamilyIsMatchedAsANumber)
{
  const struct {
    const char* version;
    bool matches;
  } cases[] = {{"302", true}, {" 302 ", true}, {"302.0", true}, {"0302", true}, {"302a", false},
               {"3020", false}, {"", false}, {"-302", false}, {"30 2", false}};
  for (const auto& c : cases) {
    const std::string body = "<updates><update version=\"" + std::string(c.version) +
                             "\" software_version=\"1\"><full_update_zip>https://u.example/f.zip"
                             "</full_update_zip></update></updates>";
    UpdateInfo info;
    // The result alone shows the match, since the body is otherwise complete: a false can only
    // come from the version not being found.
    EXPECT_EQ(ParseUpdateDescription(body, "302", info), c.matches) << "'" << c.version << "'";
  }
}

// The full package is the one child an entry must have. The description is filled in even though
// the call returns false, so a caller may find text in the record after a failure.
TEST(UpdateDescription, WithoutAFullPackageTheEntryFailsButKeepsItsDescription)
{
  cLogCapture log;
  // The full address is present but holds only blanks and a line break, which counts as missing.
  // The small package stands before it in the body, so an empty small address afterwards shows
  // that the reading order is the parser's own and not the document's.
  const std::string body = kHead +
                           "<updates><update version=\"302\" software_version=\"4902\">"
                           "<small_update_zip>https://u.example/small.zip</small_update_zip>"
                           "<full_update_zip>   \n  </full_update_zip>"
                           "<description>Only small</description>"
                           "</update></updates>";
  UpdateInfo info;
  EXPECT_FALSE(ParseUpdateDescription(body, "302", info));
  EXPECT_EQ(info.full_update_zip, "");
  EXPECT_EQ(info.small_update_zip, "") << "optional packages are read only with the full one";
  // The blank at the end belongs to the result: one is put after each piece of text, the last
  // included.
  EXPECT_EQ(info.description, "Only small ");
  // The whole message is compared, the number and the quoted search expression included, so
  // rewording it in the parser breaks this test.
  EXPECT_TRUE(log.contains(
      "GetUpdate: failed in line 59: item->find(\"full_update_zip/text()\") returned empty result"));
}

// Every text node of every description element is one piece, and each piece gets a blank after it.
// The comment, the br element and the start of the CDATA section end a piece, so the first element
// gives three pieces and the second one more.
TEST(UpdateDescription, TheDescriptionsTextsAreJoinedWithBlanksInWindows1251)
{
  // "Новое" "меню" "и голос" in UTF-8, split by a comment, an element and a CDATA section.
  const std::string body = kHead +
                           "<updates><update version=\"302\" software_version=\"1\">\n"
                           "<full_update_zip>\n    https://u.example/full.zip\n  </full_update_zip>\n"
                           "<description>\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd0\xb5<!-- a remark -->"
                           "\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x8e<br/><![CDATA[\xd0\xb8 \xd0\xb3\xd0\xbe\xd0\xbb\xd0\xbe\xd1\x81]]>"
                           "</description>\n"
                           "<description>&amp; more</description>\n"
                           "</update></updates>";
  UpdateInfo info;
  ASSERT_TRUE(ParseUpdateDescription(body, "302", info));
  EXPECT_EQ(info.full_update_zip, "https://u.example/full.zip") << "the blanks around an address are not part of it";
  // Each Cyrillic letter shrinks from two bytes to one, for example d0 9d to cd. The blank inside
  // the CDATA section is kept, &amp; arrives as a plain ampersand, and the line break between the
  // two description elements adds nothing.
  EXPECT_EQ(info.description,
            "\xcd\xee\xe2\xee\xe5 \xec\xe5\xed\xfe \xe8 \xe3\xee\xeb\xee\xf1 & more ");
}

// The description's bytes are Windows-1251 already and would not be valid UTF-8. They are decoded
// as the declaration says and converted back for the record, so the same six bytes come out with
// the usual blank after them.
TEST(UpdateDescription, AnotherEncodingIsReadThroughItsDeclaration)
{
  const std::string body = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                           "<updates><update version=\"302\" software_version=\"2\">"
                           "<full_update_zip>https://u.example/f.zip</full_update_zip>"
                           "<description>\xcf\xf0\xe8\xe2\xe5\xf2</description></update></updates>";
  UpdateInfo info;
  ASSERT_TRUE(ParseUpdateDescription(body, "302", info));
  EXPECT_EQ(info.description, "\xcf\xf0\xe8\xe2\xe5\xf2 ");
}

// There are two ways to fail. Text that is not well-formed makes the parser throw, which is logged
// as an exception. Well-formed XML without the wanted entry gets through the parser and fails at
// the lookup, as the closed HTML page does. A cut-off address is never handed on as a shorter one.
TEST(UpdateDescription, MalformedBodiesAreLoggedAndFail)
{
  const struct {
    const char* what;
    std::string body;
    const char* logged;
  } cases[] = {
      {"empty", "", "GetUpdate: exception occured"},
      {"not XML", "<html><body>Gateway timeout", "GetUpdate: exception occured"},
      {"an HTML error page", "<html><body>503</body></html>", "root->find(\"/updates/update[@version=302]\")"},
      {"another root", "<update version=\"302\"><full_update_zip>x</full_update_zip></update>",
       "returned empty result"},
      {"no entry", "<updates/>", "returned empty result"},
      {"cut short", "<updates><update version=\"302\"><full_update_zip>https://u", "exception occured"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so a message logged by an earlier case cannot satisfy the check of
    // a later one.
    cLogCapture log;
    UpdateInfo info;
    EXPECT_FALSE(ParseUpdateDescription(c.body, "302", info)) << c.what;
    EXPECT_TRUE(log.contains(c.logged)) << c.what;
  }
}

// The declared entities leave the document valid, so the parse succeeds, but a reference to one
// adds no text. Had any been expanded, its content would stand between x and y. The predefined
// &amp; differs: it does become text.
TEST(UpdateDescription, EntitiesAreNeitherSubstitutedNorLoaded)
{
  const std::string body = "<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE updates [\n"
                           "  <!ENTITY secret SYSTEM \"file:///etc/hostname\">\n"
                           "  <!ENTITY remote SYSTEM \"https://127.0.0.1:1/x.dtd\">\n"
                           "  <!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                           "  <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                           "]>\n"
                           "<updates><update version=\"302\" software_version=\"1\">"
                           "<full_update_zip>https://u.example/f.zip</full_update_zip>"
                           "<description>x&secret;&remote;&b;y</description></update></updates>";
  UpdateInfo info;
  ASSERT_TRUE(ParseUpdateDescription(body, "302", info));
  // The references part x from y, so the two are separate pieces with a blank after each.
  EXPECT_EQ(info.description, "x y ") << "entity references are no text";
}

// The scheme is compared without regard to case and must be followed by both slashes, so
// "https:/u.example" is refused. An empty address is refused as well.
TEST(UpdateDescription, OnlyHttpsAddressesAreUpdateAddresses)
{
  const struct {
    const char* url;
    bool https;
  } cases[] = {{"https://u.example/x.xml", true}, {"HTTPS://u.example/x.xml", true}, {"http://u.example/x.xml", false},
               {"https:/u.example", false},        {"ftp://u.example/x", false},       {"", false},
               {"file:///etc/passwd", false}};
  for (const auto& c : cases) EXPECT_EQ(update_url_is_https(c.url), c.https) << c.url;
}

// The web client's slot is shared by the whole process. The installed function keeps a pointer to
// this fixture, so the destructor empties the slot before the members go; otherwise a later test
// could call into a destroyed object.
class UpdateFetch : public ::testing::Test {
protected:
  ~UpdateFetch() override { update_web_hooks().install({}); }

  // The web client answers every page with `body` and `status`, counting the requests.
  void answer(std::string body, long status)
  {
    UpdateWebHooks hooks;
    // The body and status are captured by value because the function is called after answer() has
    // returned and its parameters are gone.
    hooks.getWebPageDefault = [this, body, status](const std::string& url, long* out) {
      m_asked.push_back(url);
      *out = status;
      return body;
    };
    update_web_hooks().install(hooks);
  }

  // The addresses asked for, in order; empty means that no request reached the web client.
  std::vector<std::string> m_asked;
  cLogCapture m_log;
};

TEST_F(UpdateFetch, TheDescriptionIsReadThroughTheWebClient)
{
  answer("<updates><update version=\"302\" software_version=\"5\"><full_update_zip>https://u.example/f.zip"
         "</full_update_zip></update></updates>",
         200);
  UpdateInfo info;
  EXPECT_TRUE(GetUpdate(UPDATE_INFO_URL_DEFAULT, UPDATE_FAMILY, info));
  EXPECT_EQ(info.software_version, "5");
  // Comparing the whole list proves two things: there was one request only, and its address was
  // passed on unchanged.
  EXPECT_EQ(m_asked, std::vector<std::string>{UPDATE_INFO_URL_DEFAULT});
}

// The body is a complete description, so the status alone can cause the failure.
TEST_F(UpdateFetch, AnAnswerOtherThan200Fails)
{
  answer("<updates><update version=\"302\"><full_update_zip>https://u.example/f.zip</full_update_zip>"
         "</update></updates>",
         503);
  UpdateInfo info;
  // The login in the address is used to check the log: everything between the scheme and the @
  // must appear as three asterisks.
  EXPECT_FALSE(GetUpdate("https://user:pw@u.example/updates/kvra_updates.xml", "302", info));
  EXPECT_TRUE(m_log.contains("GetUpdate: GetWebPage(https://***@u.example/updates/kvra_updates.xml, "
                             "HttpStatusCode) returned HttpStatusCode = 503"));
  // The check above finds one good line but would not notice a second line with the password, so
  // the whole log is searched for it.
  EXPECT_FALSE(m_log.contains("pw@")) << "the login stays out of the log";
}

// The first call uses the default address with nothing installed, so it fails for want of a
// client. The second has a client but a plain address, and must be refused before that client is
// called.
TEST_F(UpdateFetch, WithoutAWebClientOrOverPlainHttpNothingIsFetched)
{
  UpdateInfo info;
  EXPECT_FALSE(GetUpdate(UPDATE_INFO_URL_DEFAULT, "302", info)) << "an empty slot";
  answer("<updates/>", 200);
  EXPECT_FALSE(GetUpdate("http://u.example/updates/kvra_updates.xml", "302", info));
  EXPECT_TRUE(m_asked.empty());
}

}  // namespace
