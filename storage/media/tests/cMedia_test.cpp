/*
 * Runs cMedia against the fixture's board and device root: a test inserts or removes cards and
 * disks, enumerates, and then looks at g_mediaList and media_roots(). A full enumeration puts the
 * internal records first and the offline books second, so removable media start at index 2. The
 * list is global and rebuilt by an enumeration, so an entry needed afterwards is copied. Other
 * tests build media by hand to check how they are remembered, compared, stepped through and
 * described.
 */
#include "app/bridge/cBoardCtl.h"
#include "app/utils/guid.h"
#include "app/utils/md5.h"
#include "storage/media/tests/media_fixture.h"

#include <algorithm>
#include <regex>

namespace {

// "Короткие заметки", the root of the internal medium with the default record folder.
const std::string kMemoRoot = "/Internal Card/RUNTIME/RECORDS/\xca\xee\xf0\xee\xf2\xea\xe8\xe5 \xe7\xe0\xec\xe5\xf2\xea\xe8";

using MediaList = cMediaTest;

TEST_F(MediaList, WithoutCardsHoldsTheRecordsAndTheOfflineBooks)
{
  enumerateAll();
  // The strings hold type, mount point and effective id. The mount point is the whole records
  // folder, while the id ending in 0A is that of the memo folder, the default type.
  EXPECT_EQ(listed(), (std::vector<std::string>{"4 /Internal Card/RUNTIME/RECORDS 26824C1AFD714197875722A8DEA0000A",
                                                "5 /Internal Card/RUNTIME/OFFBOOKS 26824C1AFD714197875722A8DEA00001"}));
  // The roots table starts with the internal card itself, which is not a list entry, and holds
  // getRoot() values, hence the memo folder instead of the mount point.
  EXPECT_EQ(media_roots(),
            (std::vector<std::string>{"/Internal Card", kMemoRoot, "/Internal Card/RUNTIME/OFFBOOKS"}));
}

TEST_F(MediaList, ACardIsKnownByTheDigestOfItsIdentity)
{
  m_board.storage().insertCard(L"External Card", sSdIdentity{"MakerX", "123456789"});
  enumerateAll();
  ASSERT_EQ(g_mediaList.size(), 3u);
  // A copy, because the enumerations below rebuild the list and its id is still compared after
  // them.
  const cMedia card = g_mediaList[2];
  EXPECT_EQ(card.getType(), eMediaTypeExtCard);
  EXPECT_EQ(card.getMountPoint(), "/External Card");

  // The id is the digest of the two texts the board reports, in the identifiers' byte order.
  char manufacturer[100] = {}, serial[100] = {};
  ASSERT_TRUE(cBoardCtl::getInstance(true).userExsdinfo(manufacturer, serial));
  // Manufacturer first, then serial, with nothing between them; another order or a separator would
  // give another digest.
  const std::string identity = std::string(manufacturer) + serial;
  EXPECT_EQ(card.getGuid(), guid_to_hex32(md5_of(identity.data(), identity.size())));
  EXPECT_TRUE(std::regex_match(card.getGuid(), std::regex("[0-9A-F]{32}")));
  EXPECT_EQ(media_roots().back(), "/External Card");

  m_board.storage().removeCard();
  enumerateAll();
  EXPECT_EQ(g_mediaList.size(), 2u);
  // The same identity after removal must give the same id, or whatever is stored under that id
  // could not be found again.
  m_board.storage().insertCard(L"External Card", sSdIdentity{"MakerX", "123456789"});
  enumerateAll();
  ASSERT_EQ(g_mediaList.size(), 3u);
  EXPECT_EQ(g_mediaList[2].getGuid(), card.getGuid());

  m_board.storage().removeCard();
  // Only the serial differs from the first card, which shows that the manufacturer alone does not
  // decide the id.
  m_board.storage().insertCard(L"External Card", sSdIdentity{"MakerX", "987654321"});
  enumerateAll();
  ASSERT_EQ(g_mediaList.size(), 3u);
  EXPECT_NE(g_mediaList[2].getGuid(), card.getGuid());
}

TEST_F(MediaList, UsbDisksGetIdFilesOnceAndKeepThem)
{
  m_board.storage().insertUsbDisk(L"A");
  m_board.storage().insertUsbDisk(L"B");
  enumerateAll();
  ASSERT_EQ(g_mediaList.size(), 4u);
  std::vector<std::string> ids;
  // Two disks in one run show that the ids made for them differ and that the list keeps the order
  // of insertion.
  for (size_t i : {2u, 3u}) {
    const cMedia& disk = g_mediaList[i];
    EXPECT_EQ(disk.getType(), eMediaTypeUsb);
    EXPECT_EQ(disk.getMountPoint(), i == 2 ? "/A" : "/B");
    EXPECT_TRUE(std::regex_match(disk.getGuid(), std::regex("[0-9A-F]{32}"))) << disk.getGuid();
    // The file holds the id's text and nothing more, not even a line end.
    EXPECT_EQ(m_root.readFile(disk.getMountPoint() + "/~usb.id"), disk.getGuid());
    ids.push_back(disk.getGuid());
  }
  EXPECT_NE(ids[0], ids[1]);

  // The second enumeration must read the id files back; making new ids here would cut the disks
  // off from what is stored under the old ones.
  enumerateAll();
  ASSERT_EQ(g_mediaList.size(), 4u);
  EXPECT_EQ(g_mediaList[2].getGuid(), ids[0]);
  EXPECT_EQ(g_mediaList[3].getGuid(), ids[1]);

  // An id file written elsewhere is taken as it stands, up to its first NUL.
  m_root.writeFile("/A/~usb.id", std::string("own id\0rest", 11));
  // The 11 bytes are "own id" (6), the NUL and "rest" (4). The length is given because a string
  // built from the literal alone would stop at the NUL. The result is not 32 hex digits, so the
  // form of an id file's text is not checked.
  enumerateAll();
  EXPECT_EQ(g_mediaList[2].getGuid(), "own id");
}

TEST_F(MediaList, ADiskWhoseIdFileCanBeNeitherReadNorMadeIsLeftOut)
{
  m_board.storage().insertUsbDisk(L"Locked");
  // A folder with the id file's name makes both reading and creating that file fail.
  m_root.makeDir("/Locked/~usb.id");
  m_board.storage().insertUsbDisk(L"Good");
  enumerateAll();
  // Records, offline books and one disk: the locked one takes no place, so "Good" moves up to
  // index 2.
  ASSERT_EQ(g_mediaList.size(), 3u);
  EXPECT_EQ(g_mediaList[2].getMountPoint(), "/Good");
  EXPECT_TRUE(m_log.contains("cMedia::_enumMedias: USB media init error: /Locked"));
  // The id file's failure is spoken whatever the enumeration asked for.
  EXPECT_FALSE(m_fileReports.events().empty());
}

TEST_F(MediaList, RecordFolderTypeIsClampedIntoTheRootAndId)
{
  // The setting may hold any number: 7 is cut to 4, which has no folder of its own, -3 is raised
  // to 0, and 1 is in range and kept.
  const struct {
    int stored;
    int type;
    std::string root;
  } cases[] = {
      {7, eRecFolderNone, "/Internal Card/RUNTIME/RECORDS"},
      {-3, eRecFolderMemo, kMemoRoot},
      {1, eRecFolderVoice, "/Internal Card/RUNTIME/RECORDS/\xc7\xe0\xef\xe8\xf1\xe8 \xe4\xe8\xea\xf2\xee\xf4\xee\xed\xe0"},
  };
  for (const auto& c : cases) {
    settings().setInt("rec_folder_type", c.stored, false);
    // Only the internal card is asked for, so it is the one entry, at index 0.
    cMedia::_enumMedias(false, false, false, true, false);
    ASSERT_EQ(g_mediaList.size(), 1u);
    EXPECT_EQ(g_mediaList[0].getRecFolderType(), c.type) << c.stored;
    EXPECT_EQ(g_mediaList[0].getRoot(), c.root) << c.stored;
    EXPECT_EQ(media_roots().back(), c.root) << c.stored;
  }
  // Without a record folder the internal medium's id is its stored one, which is empty.
  EXPECT_EQ(g_mediaList[0].getGuid(), "26824C1AFD714197875722A8DEA0000B");
  // The last case left type 1, hence the id ending in 0B above. The id is worked out when asked
  // for, so changing the type is enough and no enumeration is needed.
  g_mediaList[0].setRecFolderType(eRecFolderNone);
  EXPECT_EQ(g_mediaList[0].getGuid(), "");
}

TEST_F(MediaList, RememberedMediumLoadsClamped)
{
  // Types are clamped to 0..5, so 9 becomes 5 and -1 becomes 0, while the id is taken over
  // unchanged.
  const struct {
    const char* stored;
    enMediaType type;
  } cases[] = {{"9", eMediaTypeOfflineBooks}, {"-1", eMediaTypeUnknown}, {"2", eMediaTypeUsb}};
  for (const auto& c : cases) {
    settings().setValue("Books_media_type", c.stored);
    settings().setValue("Books_media_ID", "ABC");
    cMedia medium;
    medium.loadFromSettings("Books");
    EXPECT_EQ(medium.getType(), c.type) << c.stored;
    EXPECT_EQ(medium.getStoredId(), "ABC") << c.stored;
  }
  cMedia internal;
  settings().setValue("Docs_media_type", "4");
  settings().setValue("Docs_media_ID", "ignored");
  internal.loadFromSettings("Docs");
  // For the internal medium the stored id is left empty whatever the settings hold, since its
  // effective id comes from the record folder.
  EXPECT_EQ(internal.getStoredId(), "");

  // A card saves its id; the internal medium saves its record folder instead.
  cMedia(eMediaTypeExtCard, eRecFolderNone, "/External Card", "CARDID").saveToSettings("Mp3");
  EXPECT_EQ(settings().getInt("Mp3_media_type", 0), 1);
  EXPECT_EQ(settings().getString("Mp3_media_ID", ""), "CARDID");
  cMedia(eMediaTypeIntCard, eRecFolderFm, kRecordsRoot).saveToSettings("Mp3");
  EXPECT_EQ(settings().getInt("Mp3_media_type", 0), 4);
  EXPECT_EQ(settings().getInt("rec_folder_type", 0), 2);
  // The card's id is still there after the internal medium was saved; it does no harm, because
  // loading type 4 ignores it.
  EXPECT_EQ(settings().getString("Mp3_media_ID", ""), "CARDID");
}

TEST_F(MediaList, NeighboursWrapBothWays)
{
  m_board.storage().insertUsbDisk(L"A");
  enumerateAll();
  ASSERT_EQ(g_mediaList.size(), 3u);
  // With three entries, next from 2 wraps to 0 and previous from 0 wraps to 2. Directions 2 and 3
  // go to the ends from anywhere, and 9, which is no step, gives the medium's own entry.
  const struct {
    size_t from;
    int direction;
    size_t to;
  } cases[] = {{2, 1, 0}, {0, 0, 2}, {1, 1, 2}, {1, 0, 0}, {1, 2, 0}, {0, 3, 2}, {1, 9, 1}};
  for (const auto& c : cases) {
    cMedia medium = g_mediaList[c.from];
    ASSERT_TRUE(medium.selectNeighbour(c.direction));
    EXPECT_TRUE(medium == g_mediaList[c.to]) << c.from << " " << c.direction;
  }
  // A medium that is not listed becomes the first entry whatever the direction.
  cMedia stranger(eMediaTypeUsb, eRecFolderNone, "/Gone", "0123");
  // Direction 0 would lead to index 2 if the missing medium were treated as standing at index 0;
  // the first entry is expected instead.
  ASSERT_TRUE(stranger.selectNeighbour(0));
  EXPECT_TRUE(stranger == g_mediaList[0]);

  cMedia usb;
  ASSERT_TRUE(usb.selectFirstUsb());
  EXPECT_EQ(usb.getMountPoint(), "/A");
  // The result points into the list itself, so it is compared by address and must not be used
  // after the list is cleared below.
  EXPECT_EQ(cMedia::findFirstRemovable(false, true, false), &g_mediaList[2]);
  EXPECT_EQ(cMedia::findFirstRemovable(true, false, false), nullptr);

  g_mediaList.clear();
  cMedia kept(eMediaTypeCd, eRecFolderNone, "/CD");
  // An empty list leaves nothing to choose, so the medium has to keep its own values.
  EXPECT_FALSE(kept.selectNeighbour(1));
  EXPECT_EQ(kept.getMountPoint(), "/CD");
  EXPECT_FALSE(kept.selectFirstUsb());
}

TEST_F(MediaList, FindIndexComparesTypeAndStoredIdOnly)
{
  cMedia::_enumMedias(false, false, false, true, true);
  const cMedia memo(eMediaTypeIntCard, eRecFolderMemo, kRecordsRoot);
  const cMedia voice(eMediaTypeIntCard, eRecFolderVoice, kRecordsRoot);
  int memoIndex = -1, voiceIndex = -1;
  ASSERT_TRUE(cMedia::findIndex(memo, memoIndex));
  ASSERT_TRUE(cMedia::findIndex(voice, voiceIndex));
  // Both have type 4 and an empty stored id, so they find the same entry. operator== also compares
  // effective ids, which end in 0A and 0B, so the two are still unequal.
  EXPECT_EQ(memoIndex, voiceIndex);
  EXPECT_FALSE(memo == voice);
  int index = -1;
  EXPECT_FALSE(cMedia::findIndex(cMedia(eMediaTypeUsb, eRecFolderNone, "/X", "ID"), index));
}

TEST_F(MediaList, AnEleventhRootIsNotRecorded)
{
  // Eight disks and the two internal entries make ten in the list; with "/Internal Card" in front
  // that is eleven roots for a table of ten.
  for (int i = 1; i <= 8; ++i) m_board.storage().insertUsbDisk(L"U" + std::to_wstring(i));
  enumerateAll();
  EXPECT_EQ(g_mediaList.size(), 10u);
  const std::vector<std::string> roots = media_roots();
  ASSERT_EQ(roots.size(), 10u);
  EXPECT_EQ(roots[0], "/Internal Card");
  // The disk enumerated last found the table full; the ten before it are all there.
  for (size_t i = 0; i + 1 < g_mediaList.size(); ++i)
    EXPECT_EQ(roots[i + 1], g_mediaList[i].getRoot()) << i;
  EXPECT_EQ(std::count(roots.begin(), roots.end(), g_mediaList.back().getRoot()), 0);
}

TEST_F(MediaList, BooksAreWalkedOnceUntilForced)
{
  m_board.storage().insertCard();
  // The first book brings its own GUID and the second has none. The upper-case extension must
  // count as a book too, and the mp3 file must not.
  m_root.writeFile("/External Card/A/book.lgk", "#Title=A\nGUID={0A1B2C3D-0000-1111-2222-333344445555}\n");
  m_root.writeFile("/External Card/B/book.LGK", "#Title=B\n");
  m_root.writeFile("/External Card/B/track.mp3", "audio");
  enumerateAll();
  ASSERT_EQ(g_mediaList.size(), 3u);
  cMedia card = g_mediaList[2];

  std::vector<MediaBookEntry> books;
  ASSERT_EQ(card.scanBooks(&books, false), 2);
  EXPECT_EQ(books[0].path, "/External Card/A/book.lgk");
  // The GUID loses its braces and dashes, which leaves 32 digits.
  EXPECT_EQ(books[0].guid, "0A1B2C3D000011112222333344445555");
  EXPECT_EQ(books[1].path, "/External Card/B/book.LGK");
  // A book without a GUID line still gets an id of full length.
  EXPECT_EQ(books[1].guid.size(), 32u);

  std::string guid, path;
  // Books count from 1, so 0 is no book, and 3 is one past the end of two.
  EXPECT_EQ(card.getBook(0, guid, path), 0);
  EXPECT_EQ(card.getBook(3, guid, path), 0);
  ASSERT_EQ(card.getBook(2, guid, path), 1);
  EXPECT_EQ(path, "/External Card/B/book.LGK");
  EXPECT_EQ(guid, books[1].guid);

  // A book copied in later shows only when the walk is forced; copies carry the list.
  m_root.writeFile("/External Card/C/book.rgk", "#Title=C\n");
  // Copied before the forced walk: the original then finds three books, while the copy answers two
  // from the list it carried along.
  const cMedia copy = card;
  EXPECT_EQ(card.scanBooks(nullptr, false), 2);
  EXPECT_EQ(card.scanBooks(nullptr, true), 3);
  // scanBooks changes the medium, so it cannot be called on the const copy.
  cMedia copied = copy;
  EXPECT_EQ(copied.scanBooks(nullptr, false), 2);

  // A medium without books answers its count, 0, for every n.
  cMedia offline = g_mediaList[1];
  EXPECT_EQ(offline.getBook(1, guid, path), 0);
}

TEST_F(MediaList, DescribesItself)
{
  const cMedia card(eMediaTypeExtCard, eRecFolderNone, "/External Card", "ID1");
  EXPECT_EQ(card.describe(), "Media: type: ExtCard, GUID ID1, mountpoint /External Card");
  EXPECT_EQ(card.describe("Chosen"), "Chosen Media: type: ExtCard, GUID ID1, mountpoint /External Card");
  // A type outside the enum is shown as "?", and an empty id leaves nothing between its blank and
  // the comma.
  EXPECT_EQ(cMedia(static_cast<enMediaType>(9), eRecFolderNone, "/X").describe(), "Media: type: ?, GUID , mountpoint /X");
  EXPECT_EQ(card.getRecTmpPath(), "/External Card/REC.tmp");
  EXPECT_EQ(cMedia::recFolderName(eRecFolderNone), "");
  // The stored name is Windows-1251; the settings keys need it in UTF-8, which is what is compared
  // here.
  EXPECT_EQ(cMedia(eMediaTypeIntCard, eRecFolderVoice, kRecordsRoot).getRecFolderNameUtf8(), "Записи диктофона");
}

}  // namespace
