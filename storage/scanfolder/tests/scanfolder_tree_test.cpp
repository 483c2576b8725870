/*
 * Checks the folder tree against real files in a temporary device root: which paths a root
 * accepts, the order of steps, what the filters see, and which nodes outlive a search. Each test
 * starts from files a and b in the root, c in X and d in Y, and adds what it needs before the
 * folder concerned is listed, or afterwards to show that it is read again. Several tests hold a
 * node across later calls and read through it, which makes its lifetime part of what is checked.
 */
#include "storage/scanfolder/scanfolder.h"
#include "storage/scanfolder/tests/scanfolder_fixture.h"

#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace sf_test;

namespace {

class SfTreeFixture : public testing::Test {
protected:
  // m_root is a member, so it is constructed before this body writes the files into it.
  SfTreeFixture() { layBaseTree(m_root); }

  cTempDeviceRoot m_root;
  // Records sound events, so a test can show that refusing a root stays silent.
  cSoundHookRecorder m_speech;
};

// What the filters were asked, through the caller word.
struct cFilterLog {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::pair<std::string, std::string>> folders;
};

// The caller word must point to a cFilterLog, as it is used without a null check. Names are logged
// before the decision, so refused entries appear too.
int mp3Only(const char* name, const char* fullPath, void* callerWord)
{
  auto* log = static_cast<cFilterLog*>(callerWord);
  log->files.emplace_back(name, fullPath);
  return std::string(name).ends_with(".mp3") ? 1 : 0;
}

int notY(const char* name, const char* fullPath, void* callerWord)
{
  auto* log = static_cast<cFilterLog*>(callerWord);
  log->folders.emplace_back(name, fullPath);
  return std::string(name) != "Y";
}

}  // namespace

// A missing path and a path to a file give the same text, and none of the three cases may be
// spoken.
TEST_F(SfTreeFixture, RootConstructorRefusesWhatIsNoFolder)
{
  const struct {
    const char* path;
    const char* text;
  } cases[] = {
      {nullptr, "cSfEntity: root string path is NULL"},
      {"/Internal Card/None", "The object is a file, not directory: '/Internal Card/None'"},
      {"/Internal Card/T/a", "The object is a file, not directory: '/Internal Card/T/a'"},
  };
  for (const auto& c : cases) {
    try {
      cSfDir root(c.path);
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.text);
    }
  }
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(SfTreeFixture, NodesKnowTheirPaths)
{
  // Opened with a trailing slash to show that the root's name loses it.
  cSfDir root("/Internal Card/T/");
  EXPECT_EQ(root.getName(), kRoot);
  EXPECT_EQ(root.getFullPath(), kRoot);
  EXPECT_EQ(root.getRelativePath(), "");
  EXPECT_EQ(root.getRootPath(), kRoot);
  EXPECT_EQ(root.getParent(), nullptr);

  cSfFile* c = root.findByPath("X/c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getName(), "c");
  EXPECT_EQ(c->getFullPath(), "/Internal Card/T/X/c");
  EXPECT_EQ(c->getRelativePath(), "X/c");
  EXPECT_EQ(c->getRootPath(), kRoot);
  // The base tree writes "333" into c, hence three bytes.
  EXPECT_EQ(c->getSize(), 3u);
  ASSERT_NE(c->getParent(), nullptr);
  EXPECT_EQ(c->getParent()->getRelativePath(), "X");
  EXPECT_EQ(c->getParent()->getParent(), &root);
}

// The root's own files and X/c are refused and Y never enters the tree, so the walk has to pass
// through X and reach Z for its first file.
TEST_F(SfTreeFixture, FiltersDecideWhatEntersTheTree)
{
  m_root.writeFile(std::string(kRoot) + "/Z/e.mp3", "55555");
  m_root.writeFile(std::string(kRoot) + "/Z/f.txt", "1");
  m_root.writeFile(std::string(kRoot) + "/Z/g.mp3", "1");
  m_root.writeFile(std::string(kRoot) + "/Z/h.mp3", "1");
  m_root.writeFile(std::string(kRoot) + "/Y/i.mp3", "1");

  cFilterLog log;
  cSfDir root(kRoot);
  cSfFile* first = root.getFirstFile(mp3Only, notY, &log);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getRelativePath(), "Z/e.mp3");
  EXPECT_EQ(first->getSize(), 5u);
  EXPECT_EQ(first->getPosition(), 0u);
  cSfFile* second = first->GoForward(false, mp3Only, notY, &log);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getRelativePath(), "Z/g.mp3");
  // f.txt lies between e.mp3 and g.mp3 but takes no number: e.mp3 has 0 and g.mp3 has 1.
  EXPECT_EQ(second->getPosition(), 1u) << "a refused file is not counted";
  EXPECT_EQ(pathOf(second->GoForward(false, mp3Only, notY, &log)), "Z/h.mp3");
  EXPECT_EQ(subdirNamed(root, "Y"), nullptr);
  // The root is already listed without Y, so the path fails at its first name and the folder
  // filter is not asked again.
  EXPECT_EQ(root.findByPath("Y/i.mp3", mp3Only, notY, &log), nullptr);

  const std::vector<std::pair<std::string, std::string>> folders = {
      {"X", "/Internal Card/T/X"}, {"Y", "/Internal Card/T/Y"}, {"Z", "/Internal Card/T/Z"}};
  // Exact equality also proves that each folder was offered once, although several calls went
  // through the root.
  EXPECT_EQ(log.folders, folders);
  const std::vector<std::pair<std::string, std::string>> rootFiles = {
      {"a", "/Internal Card/T/a"}, {"b", "/Internal Card/T/b"}};
  ASSERT_GE(log.files.size(), 2u);
  // The root is listed before its sub-folders, so its two files are the first ones asked about.
  EXPECT_EQ(std::vector(log.files.begin(), log.files.begin() + 2), rootFiles);
  EXPECT_NE(std::find(log.files.begin(), log.files.end(),
                      std::pair<std::string, std::string>("f.txt", "/Internal Card/T/Z/f.txt")),
            log.files.end());
}

// Covers depth limits, case and paths that end in a folder. "X/Z/z" needs two levels, so depth 1
// fails and 2 succeeds; "x/c" and "X/C" fail because names match with case; "a/b" fails because a
// is a file.
TEST_F(SfTreeFixture, FindByPathWithDepth)
{
  m_root.writeFile(std::string(kRoot) + "/X/Z/z", "1");
  const struct {
    const char* path;
    int depth;
    const char* expected;
  } cases[] = {
      {"X/c", 0, "none"},  {"X/c", 1, "X/c"},    {"X/c", -1, "X/c"}, {"X/c", 2, "X/c"},
      {"X", -1, "none"},   {"a", 0, "a"},        {"b", -1, "b"},     {"X/C", -1, "none"},
      {"x/c", -1, "none"}, {"Q/c", -1, "none"},  {"a/b", -1, "none"}, {"", -1, "none"},
      {"X/Z/z", 1, "none"}, {"X/Z/z", 2, "X/Z/z"}, {"X/Z/z", -1, "X/Z/z"}, {"X/Z", 5, "none"},
  };
  for (const auto& c : cases) {
    // A new root for each case keeps folders listed by one search from affecting the next.
    cSfDir root(kRoot);
    EXPECT_EQ(pathOf(root.findByPath(c.path, nullptr, nullptr, nullptr, c.depth)), c.expected)
        << c.path << " depth " << c.depth;
  }
}

// The misses end at different places: "X/missing", "X" and "X/c/deeper" fail inside X, the others
// in the root. Both folders were listed by the first search, so neither may be cleared.
TEST_F(SfTreeFixture, FailedSearchKeepsTheNodesACallerHolds)
{
  cSfDir root(kRoot);
  cSfFile* current = root.findByPath("X/c");
  ASSERT_NE(current, nullptr);
  cSfDir* x = current->getParent();

  const struct {
    const char* path;
    int depth;
  } misses[] = {
      {"X/missing", -1}, {"X/c", 0}, {"X", -1}, {"X/c/deeper", -1}, {"missing", -1}, {"", 2},
  };
  for (const auto& miss : misses) {
    EXPECT_EQ(root.findByPath(miss.path, nullptr, nullptr, nullptr, miss.depth), nullptr)
        << miss.path;
    // Reads through the held node: a freed one is a use after free under ASan.
    EXPECT_EQ(current->getRelativePath(), "X/c") << miss.path;
    EXPECT_EQ(current->getParent(), x) << miss.path;
    EXPECT_EQ(x->firstFile(), current) << miss.path;
    // The steps also need the root's lists intact: forward goes from X to its sibling Y, backward
    // to the root's last file.
    EXPECT_EQ(pathOf(current->GoForward(false)), "Y/d") << miss.path;
    EXPECT_EQ(pathOf(current->GoBackward(false)), "b") << miss.path;
  }
}

// X was first listed by the failing search, so it is emptied, yet its node stays because the root
// owns it.
TEST_F(SfTreeFixture, FailedSearchReleasesAFolderItListedItself)
{
  cSfDir root(kRoot);
  EXPECT_EQ(root.findByPath("X/missing"), nullptr);
  cSfDir* x = subdirNamed(root, "X");
  ASSERT_NE(x, nullptr);
  EXPECT_FALSE(x->isListed());

  m_root.writeFile(std::string(kRoot) + "/X/missing", "1");
  // Succeeds only because X is read again; a list kept from the first search would lack the new
  // file.
  EXPECT_EQ(pathOf(root.findByPath("X/missing")), "X/missing");
}

// E holds just the empty folder F, so the walk finds no file, and the one file there is can be
// reached by path alone.
TEST_F(SfTreeFixture, FruitlessSearchKeepsAFileFoundInASkippedFolder)
{
  m_root.writeFile("/Internal Card/S/System Volume Information/s", "1");
  m_root.makeDir("/Internal Card/S/E/F");

  cSfDir plain("/Internal Card/S");
  EXPECT_EQ(plain.getFirstFile(), nullptr);
  EXPECT_FALSE(plain.isListed()) << "a tree without files is released";

  cSfDir root("/Internal Card/S");
  cSfFile* held = root.findByPath("System Volume Information/s");
  ASSERT_NE(held, nullptr);
  // The skipped folder is listed by now, which stops the root from clearing itself and destroying
  // the held node.
  EXPECT_EQ(root.getFirstFile(), nullptr);
  EXPECT_EQ(root.getEdgeFileDeep(true), nullptr);
  EXPECT_EQ(root.getEdgeFileDeep(false), nullptr);
  EXPECT_EQ(held->getRelativePath(), "System Volume Information/s");
  EXPECT_EQ(subdirNamed(root, "System Volume Information")->firstFile(), held);
  // E was listed by each walk and released itself, even though the root was kept.
  EXPECT_FALSE(subdirNamed(root, "E")->isListed());
}

TEST_F(SfTreeFixture, RemoveFileDropsOnlyItsOwnNode)
{
  cSfDir root(kRoot);
  cSfFile* a = root.findByPath("a");
  cSfFile* b = root.findByPath("b");
  cSfFile* c = root.findByPath("X/c");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);

  // c has position 0 in X, the same as a in the root, so a match by position alone would delete a.
  EXPECT_EQ(root.removeFile(c), 0);
  EXPECT_EQ(root.removeFile(nullptr), 0);
  EXPECT_EQ(c->getParent()->firstFile(), c);

  EXPECT_EQ(root.removeFile(a), 1);
  EXPECT_EQ(root.firstFile(), b);
  // b still carries position 1 but is now at index 0, so it has no predecessor.
  EXPECT_EQ(root.prevFile(b), nullptr);
  EXPECT_EQ(pathOf(b->GoBackward(false)), "none");
  EXPECT_EQ(pathOf(c->GoBackward(false)), "b");
  EXPECT_EQ(root.removeFile(b), 1);
  EXPECT_EQ(root.firstFile(), nullptr);
  // With both root files gone and no folder before X, nothing precedes c.
  EXPECT_EQ(pathOf(c->GoBackward(false)), "none");
  EXPECT_EQ(pathOf(c->GoForward(false)), "Y/d");
}

// The accessors report what is in memory: null before list(), and afterwards the root's direct
// children, with X itself still unlisted.
TEST_F(SfTreeFixture, ListAccessorsOfAListedFolder)
{
  cSfDir root(kRoot);
  EXPECT_EQ(root.firstFile(), nullptr) << "accessors do not list";
  EXPECT_EQ(root.firstSubdir(), nullptr);
  EXPECT_FALSE(root.isListed());
  ASSERT_TRUE(root.list());

  cSfFile* a = root.firstFile();
  cSfFile* b = root.lastFile();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->getName(), "a");
  EXPECT_EQ(b->getName(), "b");
  EXPECT_EQ(root.nextFile(a), b);
  EXPECT_EQ(root.nextFile(b), nullptr);
  EXPECT_EQ(root.prevFile(b), a);
  EXPECT_EQ(root.prevFile(a), nullptr);

  cSfDir* x = root.firstSubdir();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->getName(), "X");
  EXPECT_FALSE(x->isListed());
  cSfDir* y = root.nextSubdir(x);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->getName(), "Y");
  EXPECT_EQ(root.nextSubdir(y), nullptr);
  EXPECT_EQ(root.prevSubdir(y), x);
  EXPECT_EQ(root.prevSubdir(x), nullptr);
  // Running off the end with a node of this folder returns null without clearing, unlike a foreign
  // node.
  EXPECT_TRUE(root.isListed());
}

// Both trees cover the same folder, so the foreign node has the same name as one of the root's;
// nodes are matched by identity, not by name.
TEST_F(SfTreeFixture, NextSubdirOfAForeignNodeClearsTheFolder)
{
  cSfDir root(kRoot);
  cSfDir other(kRoot);
  ASSERT_TRUE(root.list());
  ASSERT_TRUE(other.list());
  cSfDir* foreign = other.firstSubdir();
  ASSERT_NE(foreign, nullptr);

  EXPECT_EQ(root.prevSubdir(foreign), nullptr);
  EXPECT_TRUE(root.isListed()) << "only nextSubdir clears";
  EXPECT_EQ(root.nextSubdir(foreign), nullptr);
  EXPECT_FALSE(root.isListed());
  EXPECT_EQ(root.firstFile(), nullptr);
  EXPECT_EQ(root.firstSubdir(), nullptr);
  EXPECT_TRUE(other.isListed());
  // The cleared root is still usable and lists itself again on demand.
  EXPECT_EQ(pathOf(root.getFirstFile()), "a");
}

// An empty folder is not remembered as listed, so the same root object sees a file added later
// without a call to clear().
TEST_F(SfTreeFixture, EmptyFolderStaysNotListedUntilItHoldsEntries)
{
  m_root.makeDir("/Internal Card/Empty");
  cSfDir root("/Internal Card/Empty");
  EXPECT_FALSE(root.list());
  EXPECT_FALSE(root.isListed());
  m_root.writeFile("/Internal Card/Empty/n", "1");
  EXPECT_TRUE(root.list());
  EXPECT_EQ(pathOf(root.firstFile()), "n");
}
