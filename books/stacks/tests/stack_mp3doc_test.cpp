// The folder readers' location history: the empty element a fresh stack makes, the accessors
// of the current location, the copies the readers and the bookmark store make, and the one
// program-wide instance.
#include "books/stacks/cStackMp3Doc.h"

#include "storage/media/record_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the folder readers' location stack through small local stacks, and the shared instance in
// the last test alone. Locations are built on the heap by makeLocation and handed to a stack or a
// list, which then owns them. Whole elements are compared field by field by one helper, with a
// fully filled location as the sample for copies. Accessors that write into a caller's string are
// given stale text first where an unassigned result could otherwise pass unnoticed.
const cMedia kMp3DocExtCard(eMediaTypeExtCard, eRecFolderNone, "/External Card",
                      "0123456789ABCDEF0123456789ABCDEF");

// Returns a raw pointer that the caller must hand over, either to push() or to a unique_ptr. The
// fields not passed in keep their defaults.
cStackElementMp3Doc* makeLocation(const cMedia& media, const std::string& path, int offset)
{
  auto* element = new cStackElementMp3Doc();
  element->m_media = media;
  element->path_ = path;
  element->offset_ = offset;
  return element;
}

// An element with every field set apart from the defaults.
cStackElementMp3Doc fullMp3DocLocation()
{
  // Built anew on each call, so a test can compare against a second call after changing the first
  // result. A field added to the element needs a non-default value here, or a copy that loses it
  // would still look equal.
  cStackElementMp3Doc element;
  element.m_media = kMp3DocExtCard;
  element.path_ = "Books/Book/ncc.html";
  element.converted_size_ = 4096;
  element.encoding_ = 6;
  element.offset_ = -3;
  element.guid_ = "urn:isbn:5-00000-000-0";
  element.fragment_ = 17;
  return element;
}

// Lists the fields by hand, so a new field goes unchecked until it is added here.
void expectSameLocation(const cStackElementMp3Doc& actual, const cStackElementMp3Doc& expected)
{
  EXPECT_TRUE(actual.m_media == expected.m_media);
  EXPECT_EQ(actual.path_, expected.path_);
  EXPECT_EQ(actual.converted_size_, expected.converted_size_);
  EXPECT_EQ(actual.encoding_, expected.encoding_);
  EXPECT_EQ(actual.offset_, expected.offset_);
  EXPECT_EQ(actual.guid_, expected.guid_);
  EXPECT_EQ(actual.fragment_, expected.fragment_);
}

std::vector<std::string> pathsOf(const cStackMp3Doc::LocationList& list)
{
  std::vector<std::string> paths;
  // Dereferences each entry without a null check, so the list must hold no empty pointers.
  for (const auto& element : list) paths.push_back(element->path_);
  return paths;
}

TEST(StackMp3Doc, FirstCurrentOnAFreshStackIsAnEmptyLocation)
{
  cStackMp3Doc stack;
  std::string text = "stale";

  cStackElementMp3Doc* first = stack.currentMp3Doc();

  ASSERT_NE(first, nullptr);
  expectSameLocation(*first, cStackElementMp3Doc());
  EXPECT_EQ(first->m_media.getType(), eMediaTypeUnknown);
  EXPECT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.currentPath(text), "");
  // The assignment runs before the call and yields text itself, so the accessor receives the same
  // string, refilled with a value it has to overwrite.
  EXPECT_EQ(stack.currentGuid(text = "stale"), "");
  EXPECT_EQ(stack.currentMediaGuid(text = "stale"), "");
  EXPECT_EQ(stack.currentOffset(), 0);
  // The accessors read the same element instead of making more.
  EXPECT_EQ(stack.size(), 1u);
  // Comparing pointers shows that the element was reused, which equal values alone would not
  // prove.
  EXPECT_EQ(stack.currentMp3Doc(), first);
}

TEST(StackMp3Doc, TenPushesKeepTheLastNineWithTheNewestCurrent)
{
  cStackMp3Doc stack;
  // Path and offset carry the same number, so the checks below can tell that both accessors read
  // one element.
  for (int i = 0; i < 10; ++i) stack.push(makeLocation(kMp3DocExtCard, "f" + std::to_string(i), i));

  std::string path;
  EXPECT_EQ(stack.size(), 9u);
  // The cursor counts from 0, so 8 is the last of the nine kept locations, f1 to f9.
  EXPECT_EQ(stack.cursor(), 8);
  EXPECT_EQ(stack.currentPath(path), "f9");
  EXPECT_EQ(stack.currentOffset(), 9);

  // Popping back to the oldest kept location shows that f0 was the one dropped.
  for (int i = 0; i < 8; ++i) stack.pop();
  EXPECT_EQ(stack.currentPath(path), "f1");
}

TEST(StackMp3Doc, PoppingTheLastLocationLeavesAnEmptyFolderLocation)
{
  cStackMp3Doc stack;
  stack.push(makeLocation(kMp3DocExtCard, "Music/a.mp3", 1500));

  // Popping the only element makes the stack create a replacement, so the result is not null.
  cStackElementBase* next = stack.pop();

  // The cast succeeds only if the replacement came from this class's createElement and is not a
  // plain base element.
  auto* empty = dynamic_cast<cStackElementMp3Doc*>(next);
  ASSERT_NE(empty, nullptr);
  expectSameLocation(*empty, cStackElementMp3Doc());
  EXPECT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.currentMp3Doc(), empty);
}

TEST(StackMp3Doc, CurrentAccessorsReadTheLocationAtTheCursor)
{
  cStackMp3Doc stack;
  stack.push(makeLocation(kMp3DocExtCard, "old.mp3", 10));
  cStackElementMp3Doc* newest = makeLocation(kMp3DocExtCard, "Books/Book/ncc.html", 2500);
  // The pointer is still the test's own here; after the push it belongs to the stack.
  newest->guid_ = "book-id";
  stack.push(newest);

  std::string text;
  EXPECT_EQ(stack.currentPath(text), "Books/Book/ncc.html");
  EXPECT_EQ(stack.currentGuid(text), "book-id");
  EXPECT_EQ(stack.currentMediaGuid(text), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(stack.currentOffset(), 2500);

  // The readers write the position into the current element and read it back the same way.
  stack.currentMp3Doc()->offset_ = 3000;
  EXPECT_EQ(stack.currentOffset(), 3000);
}

// One row of the join test: a medium and a path, with the full path and medium id expected from
// them.
struct FullPathCase {
  const char* name;
  cMedia media;
  std::string path;
  std::string fullPath;
  std::string mediaGuid;
};

TEST(StackMp3Doc, FullPathJoinsTheMediumRootAndThePath)
{
  // The record medium is given only kRecordsRoot, yet its files are expected under the folder's
  // name, so the root it reports must already include that folder. Likewise no id is passed for
  // it, and the folder's own id is expected.
  const std::string voiceFolder = std::string(kRecordsRoot) + "/" + kRecordFolderNames[1];
  // The path is joined as it stands: "/External Card", "/" and "Music/a.mp3" give "/External
  // Card/Music/a.mp3", while an empty path leaves the trailing slash.
  const FullPathCase cases[] = {
      {"file in a folder on the card", kMp3DocExtCard, "Music/a.mp3", "/External Card/Music/a.mp3",
       "0123456789ABCDEF0123456789ABCDEF"},
      {"file in the card's root", kMp3DocExtCard, "a.mp3", "/External Card/a.mp3",
       "0123456789ABCDEF0123456789ABCDEF"},
      {"no file yet", kMp3DocExtCard, "", "/External Card/", "0123456789ABCDEF0123456789ABCDEF"},
      {"dictaphone records", cMedia(eMediaTypeIntCard, eRecFolderVoice, kRecordsRoot),
       "\xc7\xe0\xef\xe8\xf1\xfc 00001.mp3", voiceFolder + "/\xc7\xe0\xef\xe8\xf1\xfc 00001.mp3",
       kRecordFolderIds[1]},
      {"USB disk", cMedia(eMediaTypeUsb, eRecFolderNone, "/Hard Disk", "FEDCBA98765432100123456789ABCDEF"),
       "Docs/text.txt", "/Hard Disk/Docs/text.txt", "FEDCBA98765432100123456789ABCDEF"},
  };
  for (const FullPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    cStackMp3Doc stack;
    cStackElementMp3Doc* element = makeLocation(c.media, c.path, 0);
    stack.push(element);

    std::string out = "stale";
    EXPECT_EQ(element->fullPath(out), c.fullPath);
    EXPECT_EQ(out, c.fullPath);
    // The earlier call left the right answer in the string, so it is spoiled again before the
    // stack's version is tried.
    EXPECT_EQ(stack.currentFullPath(out = "stale"), c.fullPath);
    EXPECT_EQ(stack.currentMediaGuid(out), c.mediaGuid);
  }
}

TEST(StackMp3Doc, CopiesCarryEveryField)
{
  const cStackElementMp3Doc source = fullMp3DocLocation();

  const cStackElementMp3Doc constructed(source);
  expectSameLocation(constructed, source);

  cStackMp3Doc stack;
  // This element is never pushed, so no stack will free it and the test has to delete it below.
  cStackElementBase* target = stack.createElement();
  stack.copyElement(target, &source);
  expectSameLocation(*static_cast<cStackElementMp3Doc*>(target), source);
  stack.deleteElement(target);
  // Null is accepted because deleting a null pointer does nothing.
  stack.deleteElement(nullptr);
}

TEST(StackMp3Doc, CopyLocationListAppendsIndependentCopiesInOrder)
{
  cStackMp3Doc::LocationList from;
  from.push_back(std::make_unique<cStackElementMp3Doc>(fullMp3DocLocation()));
  from.push_back(std::unique_ptr<cStackElementMp3Doc>(makeLocation(kMp3DocExtCard, "b.mp3", 2)));
  cStackMp3Doc::LocationList to;
  // The target starts with an entry of its own, which shows that copying appends and does not
  // replace.
  to.push_back(std::unique_ptr<cStackElementMp3Doc>(makeLocation(kMp3DocExtCard, "kept.mp3", 0)));

  cStackMp3Doc::copyLocationList(to, from);

  EXPECT_EQ(pathsOf(to), (std::vector<std::string>{"kept.mp3", "Books/Book/ncc.html", "b.mp3"}));
  // The second entry is the first copied one; the two stars go through the iterator and then the
  // unique_ptr.
  expectSameLocation(**std::next(to.begin()), fullMp3DocLocation());
  // The copies are not shared with the source list.
  from.front()->offset_ = 99;
  // Alters the source after copying; a shared element would carry the change into the target list.
  from.front()->path_ = "changed";
  expectSameLocation(**std::next(to.begin()), fullMp3DocLocation());

  cStackMp3Doc::LocationList empty;
  cStackMp3Doc::copyLocationList(to, empty);
  EXPECT_EQ(to.size(), 3u);
}

TEST(StackMp3Doc, TheProgramInstanceIsOneSharedHistory)
{
  cStackMp3Doc& stack = cStackMp3Doc::instance();
  EXPECT_EQ(&stack, &cStackMp3Doc::instance());

  // A reader built later finds what an earlier one left at the cursor.
  stack.clear();
  // Written through one reference and read back through fresh instance() calls. The clears on both
  // sides keep other tests' locations out of this one and this one's out of theirs.
  stack.push(makeLocation(kMp3DocExtCard, "Music/a.mp3", 700));
  std::string path;
  EXPECT_EQ(cStackMp3Doc::instance().currentPath(path), "Music/a.mp3");
  EXPECT_EQ(cStackMp3Doc::instance().currentOffset(), 700);
  stack.clear();
}

}  // namespace
