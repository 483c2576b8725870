// Finding the message ids that sources name: literals, not comments; ids, formats and
// prefixes told apart; only product sources scanned.
#include "resources/tests/msgid_sources.h"

#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One row of the scanner table: `literals` is the expected result in source order, and `name` is
// printed when the row fails.
struct LiteralCase {
  const char* name;
  const char* source;
  std::vector<std::string> literals;
};

// The sources are C++ literals themselves, so one level of escaping is gone before the scanner
// reads them. In the character literal row, taking '"' for the start of a string would leave E
// outside the quotes. In the digit separator row, taking 1'000 for a character literal would
// swallow the rest of the line and lose G.
const LiteralCase kLiteralCases[] = {
    {"plain", "say(\"MSGID_DONE\", 1);", {"MSGID_DONE"}},
    {"line comment", "// says \"MSGID_X\"\nf(\"A\");", {"A"}},
    {"block comment", "/* \"MSGID_X\"\n \"MSGID_Y\" */ f(\"B\");", {"B"}},
    {"comment marks inside a string", "f(\"// no\", \"/* no */\");", {"// no", "/* no */"}},
    {"escaped quote", "f(\"a\\\"b\", \"D\");", {"a\\\"b", "D"}},
    {"character literals", "c = '\"'; d = '\\''; f(\"E\");", {"E"}},
    {"raw literal", "f(R\"x(say \"MSGID_Y\")x\", \"F\");", {"say \"MSGID_Y\"", "F"}},
    {"prefixed raw literal", "f(u8R\"(\"MSGID_Z\")\");", {"\"MSGID_Z\""}},
    {"digit separator", "n = 1'000; f(\"G\");", {"G"}},
    {"unterminated comment", "f(\"H\"); /* \"MSGID_X\"", {"H"}},
};

TEST(MsgidSources, StringLiteralsOfSourceText)
{
  for (const LiteralCase& c : kLiteralCases)
    EXPECT_EQ(cpp_string_literals(c.source), c.literals) << c.name;
}

TEST(MsgidSources, LiteralsAreSortedIntoIdsFormatsAndPrefixes)
{
  MsgidLiterals found;
  // Four of these fit no pattern and must vanish: one has a blank and angle brackets, one another
  // start, one a hyphen and one lower case letters.
  for (const char* literal : {"MSGID_DONE", "MSGID_RU_Be", "MSGID_1000_2", "MSGID_O_", "MSGID_",
                              "MSGID_CURLE_ERROR_%d", "MSGID_X <text>", "HLPID_MAIN",
                              "MSGID_a-b", "msgid_done"})
    classify_msgid_literal(literal, "app/x.cpp", found);

  EXPECT_EQ(found.ids, (std::map<std::string, std::string>{{"MSGID_1000_2", "app/x.cpp"},
                                                           {"MSGID_DONE", "app/x.cpp"},
                                                           {"MSGID_RU_Be", "app/x.cpp"}}));
  EXPECT_EQ(found.prefixes, (std::set<std::string>{"MSGID_", "MSGID_O_"}));
  EXPECT_EQ(found.formats, (std::set<std::string>{"MSGID_CURLE_ERROR_%d"}));
}

TEST(MsgidSources, OnlyProductSourcesAreScanned)
{
  // Each file that must be left out names an id of its own, so an unexpected entry in the result
  // shows which rule let it in.
  cTempDeviceRoot tree;
  tree.writeFile("/app/main.cpp", "say(\"MSGID_IN_APP\"); // \"MSGID_IN_COMMENT\"");
  tree.writeFile("/sound/phrase/phrase.h", "const char* k = \"MSGID_IN_HEADER\";");
  tree.writeFile("/radio/format.cpp", "fmt(\"MSGID_STATION_%d\"); pre(\"MSGID_O_\");");
  // The folder is not at the top of the tree: names are checked at every depth.
  tree.writeFile("/app/tests/main_test.cpp", "\"MSGID_IN_TEST\"");
  tree.writeFile("/testsupport/fake.h", "\"MSGID_IN_TESTSUPPORT\"");
  // The file lies one level below bench, which shows that skipping a folder drops its whole
  // subtree.
  tree.writeFile("/bench/phrase/bench.cpp", "\"MSGID_IN_BENCH\"");
  tree.writeFile("/build-x/generated.cpp", "\"MSGID_IN_BUILD\"");
  tree.writeFile("/.git/hooks.h", "\"MSGID_IN_HIDDEN\"");
  tree.writeFile("/app/notes.txt", "\"MSGID_IN_TEXT_FILE\"");
  // The linked folder is hidden, so only following the link could reach it.
  tree.writeFile("/.outside/linked.cpp", "\"MSGID_BEHIND_LINK\"");
  std::filesystem::create_directory_symlink(tree.hostPath("/.outside"), tree.hostPath("/app/link"));

  const MsgidLiterals found = msgid_literals_in_tree(tree.root());

  // The origins are relative to the root, so they lack the leading slash of the paths written
  // above.
  EXPECT_EQ(found.ids, (std::map<std::string, std::string>{
                           {"MSGID_IN_APP", "app/main.cpp"},
                           {"MSGID_IN_HEADER", "sound/phrase/phrase.h"}}));
  EXPECT_EQ(found.formats, (std::set<std::string>{"MSGID_STATION_%d"}));
  EXPECT_EQ(found.prefixes, (std::set<std::string>{"MSGID_O_"}));
}

}  // namespace
