// Which files the player offers, when two places are the same book, and where it opens a
// medium: the stored file and offset, else the first file.
#include "books/player/tests/player_reader_fixture.h"
#include "storage/kvradb/cDbStorage.h"

#include <gtest/gtest.h>

namespace player_test {
namespace {

using PlayerFiles = cPlayerTest;

TEST_F(PlayerFiles, PlaylistsMustLoadWithAnEntryAndAudioGoesByExtension)
{
  // The same entry as in plain.m3u below, but under an #EXTM3U head, and this one is accepted. The
  // extension's case does not matter.
  writeOnDisk("List.M3U8", "#EXTM3U\n#EXTINF:5,One\none.mp3\n");
  writeOnDisk("plain.m3u", "one.mp3\n");
  // A head with no entry after it does not make a playlist.
  writeOnDisk("empty.m3u", "#EXTM3U\n");
  // The entry is a stream address and not a file, which is enough for the list to be offered.
  writeOnDisk("radio.m3u", "#EXTM3U\n#EXTINF:-1,Station\nhttp://127.0.0.1:9/live\n");
  // A list of a whole collection, a hundred thousand lines: offered, as far as its head is read.
  std::string collection = "#EXTM3U\n";
  for (int i = 0; i < 50000; ++i) collection += "#EXTINF:200,Song " + std::to_string(i) + "\nsong" + std::to_string(i) + ".mp3\n";
  writeOnDisk("collection.m3u", collection);
  // Only the playlists exist on the disk, so the audio names are judged by their extension alone.
  // A bare "mp3" has no extension, and in x.mp3/readme the dot belongs to the folder.
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {
      {"List.M3U8", true}, {"plain.m3u", false}, {"empty.m3u", false}, {"radio.m3u", true},
      {"collection.m3u", true},
      {"song.mp3", true},  {"SONG.FLAC", true},  {"a.ogg", true},      {"b.m4a", true},
      {"c.wav", true},     {"song.lkf", false},  {"notes.txt", false}, {"mp3", false},
      {"x.mp3/readme", false},
  };
  cBookMp3 reader;
  for (const auto& c : cases) {
    const std::string full = std::string(kDisk) + "/" + c.name;
    EXPECT_EQ(reader.acceptsFile(c.name, full.c_str()), c.accepted) << c.name;
  }
}

TEST_F(PlayerFiles, TheSameBookIsTheSameFolderOnTheSameMedium)
{
  // Folders are compared whole, so A1 and A2 differ although they begin alike. Files in the root
  // share no folder and match only when they are the same file. A path with backslashes does not
  // match the same folder written with slashes.
  const struct {
    const char* current;
    const char* other;
    bool sameMedium;
    bool same;
  } cases[] = {
      {"Music/A1/x.mp3", "Music/A2/y.mp3", true, false}, {"Music/A/x.mp3", "Music/A/y.mp3", true, true},
      {"Music/A/x.mp3", "Music/A/x.mp3", false, false},  {"x.mp3", "y.mp3", true, false},
      {"x.mp3", "x.mp3", true, true},                     {"Music\\A\\x.mp3", "Music/A/y.mp3", true, false},
      {"Music/x.mp3", "Musik/y.mp3", true, false},
  };
  for (const auto& c : cases) {
    cBookMp3 reader;
    cMedia usb(eMediaTypeUsb, eRecFolderNone, kDisk, kUsbId);
    const std::string current = c.current;
    // Sets the place without loading anything, so the files in the table need not exist.
    reader.setLocation(&usb, &current, 0, false);
    // The root path is the same in both cases and only the id changes, so it is the id that tells
    // one medium from another.
    cMedia other(eMediaTypeUsb, eRecFolderNone, kDisk, c.sameMedium ? kUsbId : "FEDCBA9876543210FEDCBA9876543210");
    EXPECT_EQ(reader.isSameBook(other, c.other), c.same) << c.current << " / " << c.other;
  }
}

TEST_F(PlayerFiles, AMediumOpensAtTheStoredPlaceElseAtItsFirstFile)
{
  writeOnDisk("Music/A/1.mp3");
  writeOnDisk("Music/A/2.ogg");
  writeOnDisk("Music/B/3.flac");
  writeOnDisk("readme.txt");
  cDbStorageRtm& storage = *cDbStorageRtm::getInstance();
  // The case with nothing stored has to come first, because a stored place stays in the database
  // for the cases after it. A missing file and a file that is not audio both fall back to the
  // first file, and the stored offset is dropped with them: 42000 becomes 0.
  const struct {
    const char* stored;
    unsigned offset;
    const char* opened;
    int at;
  } cases[] = {
      {nullptr, 0, "Music/A/1.mp3", 0},
      {"Music/B/3.flac", 42000, "Music/B/3.flac", 42000},
      {"Music/B/gone.mp3", 42000, "Music/A/1.mp3", 0},
      {"readme.txt", 5000, "Music/A/1.mp3", 0},
  };
  for (const auto& c : cases) {
    if (c.stored) {
      ASSERT_TRUE(storage.writeLastDocForCard(kUsbId, "last_played_mp3", "path", c.stored, c.offset));
    }
    cBookMp3 reader;
    cMedia usb = disk();
    ASSERT_EQ(reader.loadBookForMedia(usb), 1) << (c.stored ? c.stored : "nothing stored");
    EXPECT_EQ(top().path_, c.opened);
    EXPECT_EQ(top().offset_, c.at);
    EXPECT_EQ(reader.getFullPath(), std::string(kDisk) + "/" + c.opened);
    // The stack is shared between readers, so it is emptied to keep this case's place out of the
    // next one.
    cStackMp3Doc::instance().clear();
  }
}

TEST_F(PlayerFiles, AMediumWithoutAudioHasNoBook)
{
  writeOnDisk("readme.txt");
  cBookMp3 reader;
  cMedia usb = disk();
  // A medium that is there but holds nothing to play gives 0, and one whose root does not exist
  // gives -1.
  EXPECT_EQ(reader.loadBookForMedia(usb), 0);
  cMedia pulled(eMediaTypeExtCard, eRecFolderNone, "/Nowhere Card");
  EXPECT_EQ(reader.loadBookForMedia(pulled), -1);
}

TEST_F(PlayerFiles, StepsGoByFileAndByFolderInTheWalkOrder)
{
  known({"FILE", "FOLDER", "NEXT_FOLDER", "LAST_FOLDER", "AUDIOFILE_NF"});
  writeOnDisk("A/1.mp3");
  writeOnDisk("A/2.mp3");
  writeOnDisk("B/3.mp3");
  cPlayerProbe reader;
  cMedia usb = disk();
  ASSERT_EQ(reader.loadBookForMedia(usb), 1);
  ASSERT_EQ(top().path_.substr(0, 2), "A/");
  // Remembered rather than written out, so the test does not depend on which of the two files in A
  // the walk meets first.
  const std::string first = top().path_;

  reader.setPassBy(cBookMp3::ePassByFiles);
  // One file on is the other file of the same folder.
  ASSERT_TRUE(reader.stepByPassBy(true));
  EXPECT_EQ(top().path_.substr(0, 2), "A/");
  EXPECT_NE(top().path_, first);

  reader.setPassBy(cBookMp3::ePassByFolders);
  // From the second file of A the step goes straight to the next folder.
  ASSERT_TRUE(reader.stepByPassBy(true));
  EXPECT_EQ(top().path_, "B/3.mp3");
  // With no further folder the step still returns true and the place does not move.
  ASSERT_TRUE(reader.stepByPassBy(true)) << "the last folder keeps the mode";
  EXPECT_EQ(top().path_, "B/3.mp3");
  ASSERT_TRUE(reader.stepByPassBy(false));
  // The reader left A from its second file, so this shows that a step back does not return to the
  // file it came from.
  EXPECT_EQ(top().path_, first) << "a folder step back lands on the folder's first file";
}

}  // namespace
}  // namespace player_test
