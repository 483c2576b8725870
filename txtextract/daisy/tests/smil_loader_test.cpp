/*
 * Runs LoadSmil on small SMIL files and checks the clips, ids, paths and messages it gives back.
 * Content comes from the builders of daisy_books (smil10, smil10Par, dtbSmil, dtbPar) or from
 * literal XML. The load helper writes it under a cBookRoot, loads it and returns result, clips and
 * message together, and expectClip then compares one clip field by field. Tests that need a link
 * table, a file that was not written or an exception call LoadSmil themselves.
 */
#include "txtextract/daisy/smil_loader.h"

#include "app/utils/filename_speech.h"
#include "txtextract/daisy/daisy_paths.h"
#include "txtextract/daisy/daisy_xml.h"
#include "txtextract/daisy/tests/daisy_books.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace smil_loader_test {

using namespace daisy_books;

namespace {

// Plain ASCII, so the bytes are the same in UTF-8 and Windows-1251 and the path can go to either
// kind of function unconverted.
constexpr const char* kSmil = "/External Card/book/a.smil";

// One load's whole outcome, so that a test can also check which clips and message a refused file
// leaves.
struct Loaded {
  bool ok = false;
  SmilClipList clips;
  std::string error;  // UTF-8
};

// Writes the SMIL at a UTF-8 device path and loads it by its Windows-1251 path.
Loaded load(const cBookRoot& root, const std::string& content, const std::string& utf8Path = kSmil)
{
  root.writeFile(utf8Path, content);
  Loaded loaded;
  std::string error;
  // An exception from LoadSmil passes through here uncaught, and the test that expects one
  // therefore calls LoadSmil directly.
  loaded.ok = LoadSmil(cp1251Of(utf8Path), loaded.clips, error);
  // The message arrives in Windows-1251; converted, it can be compared with the UTF-8 literals of
  // this source.
  loaded.error = utf8Of(error.c_str());
  return loaded;
}

// An ASSERT in here leaves only this helper, not the calling test. It is there to keep a null
// pointer from being dereferenced on the next line.
void expectClip(const SmilClip& clip, const std::string& id, int32_t begin, int32_t end, const std::string& file)
{
  EXPECT_EQ(clip.id, id);
  EXPECT_EQ(clip.clip_begin_ms, begin);
  EXPECT_EQ(clip.clip_end_ms, end);
  ASSERT_NE(clip.file, nullptr);
  EXPECT_EQ(*clip.file, file);
  ASSERT_NE(clip.smilKey, nullptr);
  // The key is fixed and in lower case, so this helper suits only clips loaded from kSmil.
  EXPECT_EQ(*clip.smilKey, "/external card/book/a.smil");
}

}  // namespace

TEST(DaisySmil, Smil10ClipsInOrderWithTheParsTextIdOnItsFirstClip)
{
  const cBookRoot root;
  // The times cover three notations: "npt=1.500s" is 1500 ms, "npt=2m" is 2 * 60 * 1000 = 120000
  // ms, and "npt=0:00:03.25" is 3250 ms. The second clip of the first par has an empty id, because
  // t1 was used up by the clip before it.
  const Loaded loaded = load(root, smil10(smil10Par("t1", {{"a.mp3", "npt=0.000s", "npt=1.500s"},
                                                           {"a.mp3", "npt=1.500s", "npt=2m"}}) +
                                          smil10Par("t2", {{"sub/b.mp3", "npt=0:00:03.25", "npt=4s"}})));
  ASSERT_TRUE(loaded.ok);
  // Fatal on purpose: the lines below index the list, which must not happen when it is shorter.
  ASSERT_EQ(loaded.clips.size(), 3u);
  expectClip(loaded.clips[0], "t1", 0, 1500, "/External Card/book/a.mp3");
  expectClip(loaded.clips[1], "", 1500, 120000, "/External Card/book/a.mp3");
  expectClip(loaded.clips[2], "t2", 3250, 4000, "/External Card/book/sub/b.mp3");
}

TEST(DaisySmil, Smil10ReadsAudioDirectlyInThePar)
{
  const cBookRoot root;
  const Loaded loaded = load(root, smil10("<par endsync=\"last\"><text src=\"ncc.html#h\" id=\"t1\"/>"
                                          "<audio src=\"a.mp3\" clip-begin=\"npt=1s\" clip-end=\"npt=2s\"/></par>\n"));
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.clips.size(), 1u);
  expectClip(loaded.clips[0], "t1", 1000, 2000, "/External Card/book/a.mp3");
}

TEST(DaisySmil, UnusableClipsAreSkippedAndTheIdGoesToTheFirstClipKept)
{
  const cBookRoot root;
  // One bad time is enough to drop a clip: "npt=12" has no unit, though its end "npt=13s" is good.
  // The id t1 has to outlive three dropped clips and land on the fourth, which begins at 5000 ms.
  const Loaded loaded = load(root, smil10(smil10Par("t1", {{"a.mp3", "npt=12", "npt=13s"},     // no unit
                                                           {"", "npt=1s", "npt=2s"},          // no source
                                                           {"../x.mp3", "npt=1s", "npt=2s"},  // leaves the book
                                                           {"a.mp3", "npt=5s", "npt=6s"}})));
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.clips.size(), 1u);
  expectClip(loaded.clips[0], "t1", 5000, 6000, "/External Card/book/a.mp3");
}

TEST(DaisySmil, ClipSourcesThatReachOutsideTheFolderAreSkipped)
{
  // Parent steps count by their net effect: "sub/../../a.mp3" goes down one folder and up two, so
  // it ends above the book. Backslashes, drive letters and URL schemes are listed too, since each
  // could lead out of the folder in its own way.
  const char* sources[] = {
      "../a.mp3",        "sub/../../a.mp3", "/Internal Card/RUNTIME/books2.db", "\\a.mp3",
      "C:a.mp3",         "c:\\a.mp3",       "http://example.org/a.mp3",       "file:///etc/passwd",
      "sub\\..\\..\\a.mp3",
  };
  const cBookRoot root;
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    // The good clip after the bad one shows that only the clip is dropped: the load still succeeds
    // and reads on.
    const Loaded loaded = load(root, smil10(smil10Par("t1", {{source, "npt=0s", "npt=1s"}, {"ok.mp3", "npt=0s", "npt=1s"}})));
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.clips.size(), 1u);
    EXPECT_EQ(*loaded.clips[0].file, "/External Card/book/ok.mp3");
  }
}

TEST(DaisySmil, DtbClipsTakeTheParIdAndEachAttributesFirstAudio)
{
  const cBookRoot root;
  // The "npt=" prefix is optional here: p2 begins at "npt=2.25s" (2250 ms) and ends at "3s" (3000
  // ms). The par p3 is dropped with its id, so the third clip is named p4. In p4 the second audio
  // adds only its end: its source c.mp3 and its begin of 9s lose to b.mp3 and 4s.
  const std::string pars =
      dtbPar("p1", {"a.mp3", "0:00:01.5", "0:00:02.250"}) + dtbPar("p2", {"a.mp3", "npt=2.25s", "3s"}) +
      dtbPar("p3", {"a.mp3", "bad", "4s"}) +  // unusable: skipped
      "<par id=\"p4\"><audio src=\"b.mp3\" clipBegin=\"4s\"/><audio src=\"c.mp3\" clipBegin=\"9s\" clipEnd=\"5s\"/></par>\n";
  const Loaded loaded = load(root, dtbSmil(pars));
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.clips.size(), 3u);
  expectClip(loaded.clips[0], "p1", 1500, 2250, "/External Card/book/a.mp3");
  expectClip(loaded.clips[1], "p2", 2250, 3000, "/External Card/book/a.mp3");
  // Begin and source from the first audio, the end from the only one that has it.
  expectClip(loaded.clips[2], "p4", 4000, 5000, "/External Card/book/b.mp3");
}

// As production tools write them: ids on the body seq, on pars, their texts and audio, a
// nested note seq whose second par is skippable, a text after its audio, a par without text
// and a par whose only clip is unusable.
std::string productionShapedSmil()
{
  // Seven pars give five clips, from p1, p2, p3, p4 and p6. The begin "npt=3" of p5 has no unit,
  // and p7 has no audio. Tests below rely on this count and order.
  return smil10(
      "<par endsync=\"last\" id=\"p1\"><text src=\"ncc.html#h1\" id=\"t1\"/>"
      "<audio src=\"a.mp3\" clip-begin=\"npt=0.000s\" clip-end=\"npt=1.000s\" id=\"a1\"/></par>\n"
      "<seq id=\"note\"><par endsync=\"last\" id=\"p2\"><text src=\"ncc.html#x\" id=\"t2\"/>"
      "<audio src=\"a.mp3\" clip-begin=\"npt=1.000s\" clip-end=\"npt=2.000s\"/></par>\n"
      "<par endsync=\"last\" id=\"p3\" system-required=\"footnote-on\"><text src=\"ncc.html#x\" id=\"t3\"/>"
      "<audio src=\"note.mp3\" clip-begin=\"npt=0.000s\" clip-end=\"npt=3.000s\"/></par></seq>\n"
      "<par endsync=\"last\" id=\"p4\"><audio src=\"a.mp3\" clip-begin=\"npt=2.000s\" clip-end=\"npt=3.000s\"/>"
      "<text src=\"ncc.html#x\" id=\"t4\"/></par>\n"
      "<par endsync=\"last\" id=\"p5\"><text src=\"ncc.html#x\" id=\"t5\"/>"
      "<audio src=\"a.mp3\" clip-begin=\"npt=3\" clip-end=\"npt=4.000s\"/></par>\n"
      "<par endsync=\"last\" id=\"p6\"><audio src=\"a.mp3\" clip-begin=\"npt=4.000s\" clip-end=\"npt=5.000s\"/></par>\n"
      "<par endsync=\"last\" id=\"p7\"><text src=\"ncc.html#x\" id=\"t7\"/></par>\n");
}

TEST(DaisySmil, EveryIdAnchorsTheFirstClipAtOrAfterItsElement)
{
  const std::string content = productionShapedSmil();
  const cBookRoot root;
  const Loaded loaded = load(root, content);
  ASSERT_TRUE(loaded.ok);
  // The skippable par p3 counts as a clip like the others; "system-required" does not remove it.
  ASSERT_EQ(loaded.clips.size(), 5u);
  // Ids before the first clip, the head's layout region included, lead to that clip.
  const std::vector<std::vector<std::string>> anchors = {
      {"txtView", "p1", "t1", "a1"}, {"note", "p2", "t2"}, {"p3", "t3"}, {"p4", "t4"}, {"p5", "t5", "p6"}};
  // The ids of the dropped p5 move on to the clip of p6, hence p5, t5, p6 for the last clip. No
  // clip follows p7, so p7 and t7 appear in no list. The text t4 stands after its audio but still
  // belongs to the clip of its own par.
  for (size_t i = 0; i < anchors.size(); ++i) {
    std::vector<std::string> found;
    daisy_for_each_anchor(loaded.clips[i], [&](std::string_view anchor) { found.emplace_back(anchor); });
    // Vectors compare item by item, so the anchors must also come in document order.
    EXPECT_EQ(found, anchors[i]) << "clip " << i;
  }
  EXPECT_EQ(*loaded.clips[2].file, "/External Card/book/note.mp3");
  // A begin of 4000 ms shows that the last clip is p6's and not the unusable one of p5.
  EXPECT_EQ(loaded.clips[4].clip_begin_ms, 4000);
}

TEST(DaisySmil, WithLinkTargetsOnlyTheIdsTheFilesLinksNameAreAnchors)
{
  const cBookRoot root;
  root.writeFile(kSmil, productionShapedSmil());
  // The link table is looked up by this normalised key, so the test builds it with the same
  // function instead of spelling out the path.
  const std::string key = daisy_smil_key(cp1251Of(kSmil));
  struct Case {
    const char* name;
    DaisyLinkTargets targets;
    std::vector<std::vector<std::string>> anchors;  // of the five clips
  };
  // In the first case "missing" and the empty id match no element and must add nothing, and t3 is
  // kept without its par's id p3. The second case names ids that do exist in this file, but under
  // another file's key, so they must not count.
  const Case cases[] = {
      {"ids of this file", {{key, {"txtView", "note", "t3", "t4", "p6", "missing", ""}}},
       {{"txtView"}, {"note"}, {"t3"}, {"t4"}, {"p6"}}},
      {"ids named in another file only", {{"/external card/book/b.smil", {"p1", "t2"}}}, {{}, {}, {}, {}, {}}},
      {"no links at all", {}, {{}, {}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmilClipList clips;
    std::string error;
    std::string readBuffer;
    // A table is passed even when it is empty, and an empty table leaves no anchors. That differs
    // from the call without a table in the test above, which keeps the ids.
    ASSERT_TRUE(LoadSmil(cp1251Of(kSmil), clips, error, readBuffer, &c.targets));
    // The clips themselves do not depend on the links.
    ASSERT_EQ(clips.size(), 5u);
    EXPECT_EQ(*clips[2].file, "/External Card/book/note.mp3");
    EXPECT_EQ(clips[4].clip_begin_ms, 4000);
    for (size_t i = 0; i < c.anchors.size(); ++i) {
      std::vector<std::string> found;
      daisy_for_each_anchor(clips[i], [&](std::string_view anchor) { found.emplace_back(anchor); });
      EXPECT_EQ(found, c.anchors[i]) << "clip " << i;
    }
  }
}

TEST(DaisySmil, TheDoctypeTellsTheKind)
{
  struct Case {
    std::string content;
    bool supported;
  };
  const std::string par = dtbPar("p1", {"a.mp3", "1s", "2s"});
  // The same par is used throughout, so only what surrounds it decides. The last two cases have
  // neither a known public identifier nor the namespace: a DOCTYPE with just a system identifier
  // is not enough.
  const Case cases[] = {
      {dtbSmil(par, "-//NISO//DTD dtbsmil 2005-2//EN"), true},
      {dtbSmil(par, "-//NISO//DTD dtbsmil 2005-1//EN"), true},
      {dtbSmil(par, "-//NISO//DTD dtbsmil v1.1.0//EN"), true},
      {dtbSmil(par, ""), true},  // no DOCTYPE, but the SMIL 2.0 namespace
      {dtbSmil(par, "-//W3C//DTD XHTML 1.0 Strict//EN"), false},
      {"<?xml version=\"1.0\"?>\n<smil><body><seq>" + par + "</seq></body></smil>\n", false},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE smil SYSTEM \"smil.dtd\">\n<smil><body><seq>" + par +
           "</seq></body></smil>\n",
       false},
  };
  const cBookRoot root;
  for (const Case& c : cases) {
    // The first 160 characters show the head, which is where the cases differ.
    SCOPED_TRACE(c.content.substr(0, 160));
    const Loaded loaded = load(root, c.content);
    EXPECT_EQ(loaded.ok, c.supported);
    // A refused file must leave the list empty, not partly filled.
    EXPECT_EQ(loaded.clips.size(), c.supported ? 1u : 0u);
    if (!c.supported) {
      // An unsupported kind is reported by a false result and a message holding the spoken form of
      // the path, not by an exception.
      EXPECT_EQ(loaded.error, "Неподдерживаемый формат файла смил " + utf8Of(filename_to_speech(kSmil).c_str()));
    }
  }
}

TEST(DaisySmil, ASupportedFileWithoutClipsLoads)
{
  const cBookRoot root;
  // An empty list is therefore no sign of failure; callers have to go by the returned value.
  const Loaded loaded = load(root, smil10(""));
  EXPECT_TRUE(loaded.ok);
  EXPECT_TRUE(loaded.clips.empty());
  EXPECT_TRUE(loaded.error.empty());
}

TEST(DaisySmil, AFileThatCannotBeOpenedGivesItsSpeakableName)
{
  const cBookRoot root;
  // Nothing is written at this path, so opening it fails. The Cyrillic folder and the underscore
  // and digit in the name make the spoken form differ from a plain copy.
  const std::string path = cp1251Of("/External Card/Книга/missing_1.smil");
  SmilClipList clips;
  std::string error;
  EXPECT_FALSE(LoadSmil(path, clips, error));
  EXPECT_EQ(utf8Of(error.c_str()), "Ошибка открытия файла " + utf8Of(filename_to_speech(path.c_str()).c_str()));
  // A folder is no SMIL file either.
  EXPECT_FALSE(LoadSmil("/External Card/book", clips, error));
  // Checked after both failed calls, so neither may have added a clip.
  EXPECT_TRUE(clips.empty());
}

TEST(DaisySmil, MalformedXmlIsAnError)
{
  const cBookRoot root;
  // The cut has to fall inside the document, leaving elements open. If the built text were 300
  // bytes or shorter, substr would return all of it and nothing would be malformed.
  root.writeFile(kSmil, smil10(smil10Par("t1", {{"a.mp3", "npt=0s", "npt=1s"}})).substr(0, 300));
  SmilClipList clips;
  std::string error;
  // Broken XML throws, unlike an unsupported or unopened file, which returns false; a caller has
  // to handle both ways.
  EXPECT_THROW(LoadSmil(kSmil, clips, error), cDaisyXmlError);
}

TEST(DaisySmil, CyrillicNamesBecomeWindows1251Paths)
{
  const cBookRoot root;
  const std::string folder = cp1251Of("/External Card/Книга/");
  // The source name is UTF-8 inside the XML, but the clip's path must come out in Windows-1251,
  // the encoding LoadSmil takes its own path in.
  const Loaded loaded =
      load(root, smil10(smil10Par("t1", {{"глава 1.mp3", "npt=0s", "npt=1s"}})), "/External Card/Книга/a.smil");
  ASSERT_TRUE(loaded.ok);
  ASSERT_EQ(loaded.clips.size(), 1u);
  EXPECT_EQ(*loaded.clips[0].file, folder + cp1251Of("глава 1.mp3"));
  // The key computed for "A.SMIL" equals the one stored for "a.smil", so links match whatever the
  // case of the name, while the audio path above keeps its case.
  EXPECT_EQ(*loaded.clips[0].smilKey, daisy_smil_key(folder + "A.SMIL"));
}

}  // namespace smil_loader_test
