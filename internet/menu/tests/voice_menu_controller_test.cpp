// The internet menu navigator over a small tree of scripted nodes: wrap-around with onLeave,
// opening, executing leaves, empty lists, going back to the same entry and home, entries that
// remove themselves through their context menu, the search prompts before a spoken label, and
// the online libraries kept in the settings for a run without the catalogue.
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "internet/menu/VoiceMenuController.h"
#include "internet/nodes/LibrariesListNode.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/tone_wav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using spoken_test::Ids;
using Calls = std::vector<std::string>;

// A node whose children and reactions come from a script; every call on it is logged.
struct sScript {
  std::string title;  // UTF-8
  VoiceMenuNodeKind kind = eNodePlain;
  // Only one level is built at a time: a node makes its direct children from this list, and each
  // child keeps its own part of the script for later.
  std::vector<sScript> children{};
  bool removable = false;
  std::string label{};
};

// All nodes of a tree write to one shared log, so a test sees the order of calls across levels,
// for example "remove b1" before "remove b".
class cScriptNode : public VoiceMenuNode {
public:
  cScriptNode(const sScript& script, Calls& calls)
      : VoiceMenuNode(utf8_to_cp1251_str(script.title), script.label), m_script(script), m_calls(calls)
  {
  }

  void createChildren() override
  {
    log("create");
    // The call is logged even when the children exist, but they are not added twice.
    if (childCount() > 0) return;
    for (const sScript& child : m_script.children) addChild(new cScriptNode(child, m_calls));
  }
  // The script stays in the node, so a later createChildren() builds the same children anew, with
  // m_removed false again.
  void removeChildren() override
  {
    log("remove");
    deleteChildren();
  }
  void execute() override { log("execute"); }
  void sayEmpty() override { log("empty"); }
  // Only marks the node. It stays in its parent's list until the navigator asks isRemoved() and
  // takes it out.
  void contextMenu() override
  {
    log("context");
    m_removed = m_script.removable;
  }
  bool isRemoved() override { return m_removed; }
  void onLeave() override { log("leave"); }
  VoiceMenuNodeKind nodeKind() override { return m_script.kind; }

private:
  void log(const char* what) { m_calls.push_back(std::string(what) + " " + m_script.title); }

  // A copy, since open() passes a temporary script that is gone once the root is built.
  sScript m_script;
  Calls& m_calls;
  bool m_removed = false;
};

// The navigator adds this entry itself, after the scripted ones, so every count expected at the
// top level is one more than the script holds.
const char kImported[] = "Импортированные плей листы";

// The place counts from 1 while index() counts from 0: index 1 of five entries is phrase("b", 2,
// 5), "text:b элемент 2 из 5".
std::string phrase(const std::string& title, int place, int count)
{
  return "text:" + title + " элемент " + std::to_string(place) + " из " + std::to_string(count);
}

class cNavigatorTest : public spoken_test::cSpokenTest {
protected:
  cNavigatorTest()
  {
    known({"LIST_EMPTY", "VOICE_SEARCH_ITEM_PRE", "TEXT_SEARCH_ITEM_PRE"});
    m_root.makeDir("/Internal Card/RUNTIME");
    // The settings object is shared by the whole process. A list left in it would put a libraries
    // entry into the next root and shift its counts, so it is cleared before and after each test.
    cSettingsRuntime::getInstance(true)->setString(kOnlineLibrariesSetting, "");
  }
  ~cNavigatorTest() override { cSettingsRuntime::getInstance(true)->setString(kOnlineLibrariesSetting, ""); }

  // The root "root" over the given entries, and a navigator on it.
  VoiceMenuController& open(const std::vector<sScript>& entries)
  {
    m_tree = std::make_unique<cScriptNode>(sScript{"root", eNodeList, entries}, m_calls);
    m_navigator = std::make_unique<VoiceMenuController>(m_tree.get());
    // Building the navigator already creates the root's children; those calls are dropped so that
    // a test starts with an empty log.
    m_calls.clear();
    return *m_navigator;
  }

  // Hands the log over and leaves it empty, so each check covers only the calls made since the one
  // before.
  Calls takeCalls()
  {
    Calls out;
    out.swap(m_calls);
    return out;
  }

  Calls m_calls;
  // Declared after the log and before the navigator: members are destroyed in reverse, so the
  // navigator goes before the tree it points to, and the log goes last.
  std::unique_ptr<cScriptNode> m_tree;
  std::unique_ptr<VoiceMenuController> m_navigator;
};

// With the imported playlists added, the indexes are a 0, b 1, c 2, d 3 and the playlists 4.
const std::vector<sScript> kTree = {
    {"a"},
    {"b", eNodeList, {{"b1", eNodeList, {{"b1x"}}}, {"b2"}}},
    {"c", eNodeLeaf},
    {"d"},
};

TEST_F(cNavigatorTest, TopLevelEndsWithTheImportedPlaylistsAndNothingIsSaid)
{
  VoiceMenuController& nav = open(kTree);
  EXPECT_TRUE(spoken().empty());
  ASSERT_EQ(m_tree->childCount(), 5);
  EXPECT_EQ(cp1251_to_utf8_str(m_tree->child(4)->title()), kImported);
  EXPECT_EQ(cp1251_to_utf8_str(nav.itemPhrase()), "a элемент 1 из 5");
  nav.sayCurrent();
  EXPECT_EQ(heard(), (Ids{phrase("a", 1, 5)}));
}

TEST_F(cNavigatorTest, NextAndPreviousWrapAfterLeavingTheEntry)
{
  VoiceMenuController& nav = open(kTree);
  EXPECT_TRUE(nav.previous());
  EXPECT_EQ(nav.index(), 4);
  EXPECT_EQ(takeCalls(), (Calls{"leave a"}));
  EXPECT_EQ(heard(), (Ids{phrase(kImported, 5, 5)}));
  EXPECT_TRUE(nav.next());
  EXPECT_EQ(nav.index(), 0);
  EXPECT_EQ(heard(), (Ids{phrase("a", 1, 5)}));
  EXPECT_TRUE(nav.next());
  // Two steps were made but one leave is logged: the first step left the imported playlists, which
  // are no scripted node and write nothing here.
  EXPECT_EQ(takeCalls(), (Calls{"leave a"}));
  EXPECT_EQ(heard(), (Ids{phrase("b", 2, 5)}));
}

TEST_F(cNavigatorTest, EnterExecutesALeafAndSaysTheEmptyPromptOfAnEmptyNode)
{
  VoiceMenuController& nav = open(kTree);
  nav.next();
  nav.next();
  takeCalls();
  heard();
  EXPECT_TRUE(nav.enter());
  // A leaf is executed without being asked for children, and the position does not change.
  EXPECT_EQ(takeCalls(), (Calls{"execute c"}));
  EXPECT_EQ(nav.currentList(), m_tree.get());
  EXPECT_EQ(nav.index(), 2);

  nav.next();
  takeCalls();
  heard();
  EXPECT_FALSE(nav.enter());
  // A plain entry is asked for children first; as d has none, its empty prompt follows and the
  // navigator stays where it was.
  EXPECT_EQ(takeCalls(), (Calls{"create d", "empty d"}));
  EXPECT_EQ(nav.currentList(), m_tree.get());
  EXPECT_EQ(nav.index(), 3);
  // The scripted sayEmpty() only logs, so silence here shows that the navigator adds no words of
  // its own.
  EXPECT_TRUE(heard().empty());

  // Play executes a plain entry and opens a list.
  nav.activate();
  EXPECT_EQ(takeCalls(), (Calls{"execute d"}));
}

TEST_F(cNavigatorTest, BackReturnsToTheSameEntryAndIsSilentAtTheRoot)
{
  VoiceMenuController& nav = open(kTree);
  EXPECT_FALSE(nav.back());
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(nav.index(), 0);

  nav.next();
  heard();
  nav.activate();
  EXPECT_EQ(cp1251_to_utf8_str(nav.currentList()->title()), "b");
  EXPECT_EQ(heard(), (Ids{phrase("b1", 1, 2)}));
  nav.next();
  heard();
  takeCalls();
  EXPECT_TRUE(nav.back());
  // Going up drops the children of the list being left; the entry b2 gets no onLeave.
  EXPECT_EQ(takeCalls(), (Calls{"remove b"}));
  EXPECT_EQ(nav.currentList(), m_tree.get());
  EXPECT_EQ(nav.index(), 1);
  EXPECT_EQ(heard(), (Ids{phrase("b", 2, 5)}));
  // Its children were dropped on the way up and are fetched again.
  EXPECT_EQ(m_tree->child(1)->childCount(), 0);
}

TEST_F(cNavigatorTest, HomeLeavesEveryLevelAndRepeatsTheFirstEntry)
{
  VoiceMenuController& nav = open(kTree);
  nav.next();
  nav.enter();
  nav.enter();
  EXPECT_EQ(cp1251_to_utf8_str(nav.currentList()->title()), "b1");
  heard();
  takeCalls();
  EXPECT_TRUE(nav.home());
  // The inner list goes first: b owns b1, so dropping b's children earlier would delete b1 before
  // its turn.
  EXPECT_EQ(takeCalls(), (Calls{"remove b1", "remove b"}));
  EXPECT_EQ(nav.currentList(), m_tree.get());
  EXPECT_EQ(heard(), (Ids{phrase("a", 1, 5)}));
  EXPECT_TRUE(nav.home());
  EXPECT_EQ(heard(), (Ids{phrase("a", 1, 5)}));
  // After home the way back up is empty: back stays at the root.
  EXPECT_FALSE(nav.back());
}

TEST_F(cNavigatorTest, ContextMenuRemovingTheLastAndTheOnlyEntry)
{
  VoiceMenuController& nav = open({
      {"e", eNodeList, {{"e1", eNodePlain, {}, true}, {"e2", eNodePlain, {}, true}, {"e3", eNodePlain, {}, true}}},
      {"f", eNodeList, {{"f1", eNodePlain, {}, true}}},
      {"g"},
  });
  // An entry that stays says nothing more.
  nav.next();
  nav.next();
  heard();
  takeCalls();
  nav.contextMenu();
  EXPECT_EQ(takeCalls(), (Calls{"context g"}));
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(m_tree->childCount(), 4);

  nav.home();
  nav.enter();
  // Wraps from e1 to e3, so that the entry removed next is the last one, at index 2.
  nav.previous();
  heard();
  nav.contextMenu();
  EXPECT_EQ(nav.currentList()->childCount(), 2);
  // Index 2 no longer exists in a list of two, so the position moves back to the new last entry,
  // which is then said.
  EXPECT_EQ(nav.index(), 1);
  EXPECT_EQ(heard(), (Ids{phrase("e2", 2, 2)}));

  nav.back();
  nav.next();
  nav.enter();
  heard();
  takeCalls();
  nav.contextMenu();
  EXPECT_EQ(takeCalls(), (Calls{"context f1"}));
  EXPECT_EQ(nav.currentList()->childCount(), 0);
  EXPECT_EQ(nav.index(), 0);
  EXPECT_TRUE(heard().empty());

  // In a list that has become empty each of these calls does nothing, back included; home is the
  // way out.
  EXPECT_FALSE(nav.next());
  EXPECT_FALSE(nav.previous());
  EXPECT_FALSE(nav.enter());
  EXPECT_FALSE(nav.back());
  EXPECT_FALSE(nav.currentHandlesRight());
  nav.activate();
  nav.contextMenu();
  nav.sayCurrent();
  EXPECT_TRUE(heard().empty());
  EXPECT_TRUE(takeCalls().empty());

  EXPECT_TRUE(nav.home());
  EXPECT_EQ(nav.currentList(), m_tree.get());
  EXPECT_EQ(heard(), (Ids{phrase("e", 1, 4)}));
}

TEST_F(cNavigatorTest, ASearchEntryWithALabelIsIntroducedByItsPrompt)
{
  const std::string label = "/Internal Card/RUNTIME/label.wav";
  m_root.writeFile(label, toneWav(22050, 1, 1));
  VoiceMenuController& nav = open({
      {"Голосовой поиск", eNodePlain, {}, false, label},
      {"Текстовый поиск", eNodePlain, {}, false, label},
      {"Голосовой поиск"},
  });
  nav.sayCurrent();
  Ids voice = spoken();
  ASSERT_EQ(voice.size(), 2u);
  EXPECT_EQ(voice[0], "VOICE_SEARCH_ITEM_PRE");
  EXPECT_EQ(voice[1], "file");
  nav.next();
  Ids text = spoken();
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0], "TEXT_SEARCH_ITEM_PRE");
  nav.next();
  // The title alone does not bring the prompt: without a label the entry is said like any other,
  // with its place.
  EXPECT_EQ(heard(), (Ids{phrase("Голосовой поиск", 3, 4)}));
}

TEST_F(cNavigatorTest, AnEntryWhoseLabelCannotBePlayedIsSaidByItsTitle)
{
  const std::string played = "/Internal Card/RUNTIME/label.wav";
  m_root.writeFile(played, toneWav(22050, 1, 1));
  // The file exists but holds no sound, unlike missing.wav, which is never written; both must end
  // in the spoken title.
  m_root.writeFile("/Internal Card/RUNTIME/broken.wav", "not audio");
  VoiceMenuController& nav = open({
      {"Есть", eNodePlain, {}, false, played},
      {"Пусто", eNodePlain, {}, false, "/Internal Card/RUNTIME/missing.wav"},
      {"Сломано", eNodePlain, {}, false, "/Internal Card/RUNTIME/broken.wav"},
  });
  nav.sayCurrent();
  EXPECT_EQ(spoken(), (Ids{"file"}));
  // The top level ends with the imported playlists.
  nav.next();
  EXPECT_EQ(heard(), (Ids{phrase("Пусто", 2, 4)}));
  nav.next();
  EXPECT_EQ(heard(), (Ids{phrase("Сломано", 3, 4)}));
}

TEST_F(cNavigatorTest, OnlineLibrariesAreKeptForARunWithoutTheCatalogue)
{
  const std::string opml = "/Internal Card/RUNTIME/libraries.opml";
  m_root.writeFile(opml,
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?><opml version=\"2.0\"><body>"
                   "<outline title=\"Первая\" serverUrl=\"https://one.example/opds/\" type=\"OPDS\"/>"
                   "<outline title=\"Вторая\" serverUrl=\"https://two.example/opds/\" type=\"OPDS\"/>"
                   "</body></opml>");
  {
    // The catalogue offers the libraries entry: opening the root reads and stores them.
    VoiceMenuNode root("root");
    root.addChild(new LibrariesListNode(utf8_to_cp1251_str("Онлайн библиотеки"), opml));
    VoiceMenuController nav(&root);
    // The libraries entry and the imported playlists.
    EXPECT_EQ(root.childCount(), 2);
  }
  const std::string stored = cSettingsRuntime::getInstance(true)->getString(kOnlineLibrariesSetting, "");
  ASSERT_FALSE(stored.empty());

  // The catalogue offers nothing: the stored list comes back before the imported playlists.
  VoiceMenuNode empty("root");
  VoiceMenuController nav(&empty);
  ASSERT_EQ(empty.childCount(), 2);
  // The cast proves that the restored entry is a real libraries node, which can be opened below,
  // and not a plain one with the same title.
  auto* libraries = dynamic_cast<LibrariesListNode*>(empty.child(0));
  ASSERT_NE(libraries, nullptr);
  EXPECT_EQ(cp1251_to_utf8_str(libraries->title()), "Онлайн библиотеки");
  EXPECT_EQ(cp1251_to_utf8_str(empty.child(1)->title()), kImported);
  EXPECT_EQ(nav.index(), 0);
  ASSERT_TRUE(nav.enter());
  EXPECT_EQ(heard(), (Ids{phrase("Первая", 1, 2)}));

  // Nothing stored: only the imported playlists.
  cSettingsRuntime::getInstance(true)->setString(kOnlineLibrariesSetting, "");
  VoiceMenuNode bare("root");
  // The setting is read while a navigator is built, so the cleared value shows only on a new tree
  // with a new navigator.
  VoiceMenuController bareNav(&bare);
  ASSERT_EQ(bare.childCount(), 1);
  EXPECT_EQ(cp1251_to_utf8_str(bare.child(0)->title()), kImported);
}

}  // namespace
