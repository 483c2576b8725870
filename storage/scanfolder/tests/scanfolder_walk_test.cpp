/*
 * Checks the order in which a tree of folder nodes hands out its files, using folders laid out
 * under a temporary root. The tests write files, build a cSfDir on kRoot and compare relative
 * paths, where "none" stands for no file. Folders are listed as the walk reaches them, so isListed
 * shows which ones were entered, kept or released. Some tests change the disk between two steps to
 * see what a node does once its folder has changed.
 */
#include "storage/scanfolder/scanfolder.h"
#include "storage/scanfolder/tests/scanfolder_fixture.h"

#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

using namespace sf_test;

namespace {

// The folder at a relative path of the tree, listing the folders on the way; "" is the root.
cSfDir* folderAt(cSfDir& root, const std::string& relativePath)
{
  // For "Q/Z" the first part ends at 1 and gives Q, begin becomes 2, the last part ends at 3 (npos
  // cut down to the length) and gives Z, and begin 4 stops the loop. An empty path returns the
  // root.
  cSfDir* dir = &root;
  size_t begin = 0;
  while (dir != nullptr && begin < relativePath.size()) {
    const size_t end = std::min(relativePath.find('/', begin), relativePath.size());
    // Sub-folder nodes come from a listing, so the parent is listed first; the folder returned is
    // not itself listed here.
    dir->list();
    dir = subdirNamed(*dir, relativePath.substr(begin, end - begin));
    begin = end + 1;
  }
  return dir;
}

// Every file from the first on, or from the last back, one step after the other.
std::vector<std::string> walk(cSfDir& root, bool forward, bool folderStep)
{
  std::vector<std::string> files;
  cSfFile* file = forward ? root.getFirstFile() : root.getEdgeFileDeep(true);
  while (file != nullptr) {
    files.push_back(file->getRelativePath());
    file = forward ? file->GoForward(folderStep) : file->GoBackward(folderStep);
  }
  return files;
}

class SfWalkFixture : public testing::Test {
protected:
  void layBaseTree() { sf_test::layBaseTree(m_root); }

  cTempDeviceRoot m_root;
  cSoundHookRecorder m_speech;
};

}  // namespace

TEST_F(SfWalkFixture, WalkOrderIsFilesThenSubFoldersDepthFirst)
{
  layBaseTree();
  // The folder step lands on one file per folder, the first one in either direction: b is missing
  // from both lists, and backward from X/c comes a, not b.
  const struct {
    bool forward;
    bool folderStep;
    std::vector<std::string> expected;
  } cases[] = {
      {true, false, {"a", "b", "X/c", "Y/d"}},
      {true, true, {"a", "X/c", "Y/d"}},
      {false, false, {"Y/d", "X/c", "b", "a"}},
      {false, true, {"Y/d", "X/c", "a"}},
  };
  for (const auto& c : cases) {
    cSfDir root(kRoot);
    EXPECT_EQ(walk(root, c.forward, c.folderStep), c.expected)
        << "forward " << c.forward << " folder step " << c.folderStep;
  }
}

TEST_F(SfWalkFixture, EachStepFromEachFile)
{
  layBaseTree();
  // The folder step leaves the file's whole folder, so b backward gives none: no folder comes
  // before the root.
  const struct {
    const char* from;
    bool forward;
    bool folderStep;
    const char* expected;
  } cases[] = {
      {"a", true, false, "b"},       {"b", true, false, "X/c"},    {"X/c", true, false, "Y/d"},
      {"Y/d", true, false, "none"},  {"a", true, true, "X/c"},     {"b", true, true, "X/c"},
      {"X/c", true, true, "Y/d"},    {"Y/d", true, true, "none"},  {"Y/d", false, false, "X/c"},
      {"X/c", false, false, "b"},    {"b", false, false, "a"},     {"a", false, false, "none"},
      {"Y/d", false, true, "X/c"},   {"X/c", false, true, "a"},    {"b", false, true, "none"},
      {"a", false, true, "none"},
  };
  for (const auto& c : cases) {
    cSfDir root(kRoot);
    cSfFile* from = root.findByPath(c.from);
    ASSERT_NE(from, nullptr) << c.from;
    cSfFile* to = c.forward ? from->GoForward(c.folderStep) : from->GoBackward(c.folderStep);
    EXPECT_EQ(pathOf(to), c.expected)
        << "from " << c.from << " forward " << c.forward << " folder step " << c.folderStep;
  }
}

TEST_F(SfWalkFixture, FromAFolderNodeTheStepGoesAroundItsSubtree)
{
  layBaseTree();
  cSfDir root(kRoot);
  ASSERT_TRUE(root.list());
  cSfDir* x = subdirNamed(root, "X");
  cSfDir* y = subdirNamed(root, "Y");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  // A folder node steps past everything below it: forward from X skips X/c, and backward reaches
  // b, because the root's own files come before its sub-folders. The root has nothing beside it,
  // so both ways give none although it holds files.
  EXPECT_EQ(pathOf(x->GoForward(false)), "Y/d");
  EXPECT_EQ(pathOf(y->GoForward(false)), "none");
  EXPECT_EQ(pathOf(x->GoBackward(false)), "b");
  EXPECT_EQ(pathOf(x->GoBackward(true)), "a");
  EXPECT_EQ(pathOf(y->GoBackward(false)), "X/c");
  EXPECT_EQ(pathOf(root.GoForward(false)), "none");
  EXPECT_EQ(pathOf(root.GoBackward(false)), "none");
}

TEST_F(SfWalkFixture, SystemVolumeInformationIsNeverEnteredByTheWalk)
{
  // The walk skips the capitalised name at the root and inside K, yet enters the lower-case one in
  // M, so the comparison minds case.
  const std::string root = kRoot;
  m_root.writeFile(root + "/a", "1");
  m_root.writeFile(root + "/K/k", "1");
  m_root.writeFile(root + "/K/System Volume Information/s2", "1");
  m_root.writeFile(root + "/M/m", "1");
  m_root.writeFile(root + "/M/system volume information/v", "1");
  m_root.writeFile(root + "/System Volume Information/s1", "1");
  m_root.writeFile(root + "/T/t", "1");

  const std::vector<std::string> forward = {"a", "K/k", "M/m", "M/system volume information/v",
                                            "T/t"};
  const std::vector<std::string> backward(forward.rbegin(), forward.rend());
  for (const bool folderStep : {false, true}) {
    cSfDir tree(kRoot);
    EXPECT_EQ(walk(tree, true, folderStep), forward) << "folder step " << folderStep;
    EXPECT_EQ(walk(tree, false, folderStep), backward) << "folder step " << folderStep;
    cSfDir* k = subdirNamed(tree, "K");
    cSfDir* top = subdirNamed(tree, "System Volume Information");
    ASSERT_NE(k, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(pathOf(k->getEdgeFileDeep(true)), "K/k");
    // After walks in both directions the skipped folders still have nodes in their parents'
    // listings, but no listing of their own.
    EXPECT_FALSE(top->isListed());
    EXPECT_FALSE(subdirNamed(*k, "System Volume Information")->isListed());
  }

  // A lookup by path is not bound by the skip: in a new tree it reaches the files inside both
  // folders.
  cSfDir tree(kRoot);
  for (const char* path : {"System Volume Information/s1", "K/System Volume Information/s2"}) {
    EXPECT_EQ(pathOf(tree.findByPath(path)), path);
  }
}

TEST_F(SfWalkFixture, EdgeFileOfASubtreeBothWays)
{
  const std::string root = kRoot;
  m_root.writeFile(root + "/r", "1");
  m_root.writeFile(root + "/P/p1", "1");
  m_root.writeFile(root + "/Q/q1", "1");
  m_root.writeFile(root + "/Q/q2", "1");
  m_root.writeFile(root + "/Q/R/r1", "1");
  m_root.writeFile(root + "/Q/R/r2", "1");
  m_root.makeDir(root + "/Q/Z/W");
  m_root.writeFile(root + "/U/u1", "1");
  m_root.writeFile(root + "/U/u2", "1");
  m_root.makeDir(root + "/U/E/F");

  // Both values of last go to the last folder in walk order that holds a file; the flag then picks
  // that folder's last or first file. For the root this is U, as E and F are empty, so false gives
  // U/u1 and not r.
  const struct {
    const char* folder;
    bool last;
    const char* expected;
  } cases[] = {
      {"", true, "U/u2"},        {"", false, "U/u1"},      {"Q", true, "Q/R/r2"},
      {"Q", false, "Q/R/r1"},    {"P", true, "P/p1"},      {"P", false, "P/p1"},
      {"Q/Z", true, "none"},     {"Q/Z", false, "none"},
  };
  for (const auto& c : cases) {
    cSfDir tree(kRoot);
    cSfDir* folder = folderAt(tree, c.folder);
    ASSERT_NE(folder, nullptr) << c.folder;
    EXPECT_EQ(pathOf(folder->getEdgeFileDeep(c.last)), c.expected)
        << c.folder << " last " << c.last;
  }

  // Folders that hold no file are passed over and released on the way.
  cSfDir tree(kRoot);
  EXPECT_EQ(pathOf(folderAt(tree, "U")->getEdgeFileDeep(false)), "U/u1");
  EXPECT_EQ(pathOf(folderAt(tree, "Q")->getEdgeFileDeep(true)), "Q/R/r2");
  // For a one-part path folderAt lists just the root, so these lookups do not themselves list E or
  // Z.
  EXPECT_FALSE(subdirNamed(*folderAt(tree, "U"), "E")->isListed());
  EXPECT_FALSE(subdirNamed(*folderAt(tree, "Q"), "Z")->isListed());
}

TEST_F(SfWalkFixture, FruitlessFolderIsReleasedAndListedAfreshLater)
{
  layBaseTree();
  m_root.makeDir(std::string(kRoot) + "/E/F");
  m_root.writeFile(std::string(kRoot) + "/E/skip.txt", "1");
  // Returning 1 keeps a name and 0 leaves it out, so skip.txt does not count and E has no file to
  // offer.
  const auto noText = [](const char* name, const char*, void*) {
    return std::string(name).find(".txt") == std::string::npos ? 1 : 0;
  };

  cSfDir tree(kRoot);
  cSfFile* b = tree.findByPath("b", noText);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pathOf(b->GoForward(false, noText)), "X/c");
  cSfDir* e = subdirNamed(tree, "E");
  ASSERT_NE(e, nullptr);
  // E lies between b and X, was searched in vain and gave up its listing, so its child node F is
  // gone too.
  EXPECT_FALSE(e->isListed());
  EXPECT_EQ(e->firstSubdir(), nullptr);

  // The next step from b lists E and F again and so finds a file written after the first search.
  m_root.writeFile(std::string(kRoot) + "/E/F/new", "1");
  EXPECT_EQ(pathOf(b->GoForward(false, noText)), "E/F/new");
  EXPECT_TRUE(e->isListed());
}

TEST_F(SfWalkFixture, FolderThatCannotBeListedIsEmpty)
{
  layBaseTree();
  const std::string x = std::string(kRoot) + "/X";
  const struct {
    const char* what;
    bool replaceByFile;
  } cases[] = {{"removed", false}, {"replaced by a file", true}};
  for (const auto& c : cases) {
    m_root.remove(x);
    m_root.writeFile(x + "/c", "333");
    cSfDir tree(kRoot);
    cSfFile* b = tree.findByPath("b");
    ASSERT_NE(b, nullptr);
    // Looking up b has listed the root, so a node for X exists; X changes on disk after that, and
    // listing it fails when the walk gets there.
    m_root.remove(x);
    if (c.replaceByFile) m_root.writeFile(x, "not a folder");
    cSfFile* d = b->GoForward(false);
    EXPECT_EQ(pathOf(d), "Y/d") << c.what;
    EXPECT_EQ(pathOf(b->GoForward(true)), "Y/d") << c.what;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(pathOf(d->GoBackward(false)), "b") << c.what;
    EXPECT_EQ(pathOf(tree.getEdgeFileDeep(true)), "Y/d") << c.what;
    EXPECT_FALSE(subdirNamed(tree, "X")->isListed()) << c.what;
  }

  cSfDir tree(kRoot);
  m_root.remove(kRoot);
  EXPECT_EQ(tree.getFirstFile(), nullptr);
  EXPECT_FALSE(tree.isListed());
}

TEST_F(SfWalkFixture, SymbolicLinkToAFolderIsAFileAndNotDescended)
{
  layBaseTree();
  // The link L points to X, yet it stands among the root's files, ahead of a because capitals sort
  // first, and c turns up once, under X.
  ASSERT_EQ(::symlink(m_root.hostPath(std::string(kRoot) + "/X").c_str(),
                      m_root.hostPath(std::string(kRoot) + "/L").c_str()),
            0);
  cSfDir tree(kRoot);
  EXPECT_EQ(walk(tree, true, false), (std::vector<std::string> {"L", "a", "b", "X/c", "Y/d"}));
  EXPECT_EQ(tree.findByPath("L/c"), nullptr);
  EXPECT_EQ(pathOf(tree.findByPath("L")), "L");
}
