// Playing a talking book and storing where the user stopped: what a saved offset becomes, the
// playback rate kept between plays, a rewind carried across fragments, the failures of a book
// that cannot play, a card pulled out mid-play, an internet book streamed over HTTPS, and the
// spoken time and size of an internet book.
#include "books/book/tests/book_reader_fixture.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/bassio/curl_safe.h"
#include "sound/player/PlayResult.h"
#include "sound/speech/speech_keys.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/upkeep/cache_hooks.h"
#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace book_test {
namespace {

constexpr const char* kGuid = "00112233445566778899AABBCCDDEEFF";

// A book Tale of fragments of these lengths, with the guid when one is given.
sBookSpec tale(std::vector<int> fragmentMs, std::string guid = "")
{
  sBookSpec spec;
  spec.fragmentMs = std::move(fragmentMs);
  spec.guid = std::move(guid);
  return spec;
}

// The message id of a fragment number as the phrase says it (1 and 2 in their masculine form).
std::string numberId(int n) { return n <= 2 ? std::to_string(n) + "_1" : std::to_string(n); }

cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

cMedia offlineBooks() { return cMedia(eMediaTypeOfflineBooks, eRecFolderNone, kOfflineBooksRoot, kOfflineBooksId); }

// Runs a key script beside the play call on the test's thread; joined at the end of the scope.
class cKeyScript {
public:
  explicit cKeyScript(std::function<void()> script) : m_thread(std::move(script)) {}
  ~cKeyScript() { m_thread.join(); }
  cKeyScript(const cKeyScript&) = delete;
  cKeyScript& operator=(const cKeyScript&) = delete;

private:
  std::thread m_thread;
};

class cBookPlayTest : public cBookBookTest {
protected:
  explicit cBookPlayTest(unsigned timeScale = 20) : cBookBookTest(timeScale)
  {
    kbd_init();
    known({"FRAGMENT", "BAD_BOOK_FORMAT", "ERROR", "SIZE", "COMMON_TIME", "SEC_3", "1_1", "2_1", "3", "4", "5",
           "6", "15", "40"});
  }
  ~cBookPlayTest() override { cScriptedKeys().release(); }

  // Writes the book and opens it as book 1 of the card.
  void open(cBookBook& reader, const sBookSpec& spec)
  {
    writeBook(spec);
    cMedia media = card();
    ASSERT_EQ(reader.loadBook(media, 1, 0, 0, false), 1);
  }

  // Fragments of the given durations (no files) on the card, the location at `fragment`.
  static void fakeFragments(cBookBook& reader, const std::vector<int>& durations, int fragment)
  {
    reader.fragments().clear();
    for (size_t i = 0; i < durations.size(); ++i)
      reader.fragments().push_back({"/External Card/Tale/" + std::to_string(i + 1) + ".mp3", 1000, durations[i]});
    reader.setLocation(card(), 1, fragment, 0, false);
  }

  // The fragments of writeBook's spec as the reader would list them, without opening the book.
  void cardFragments(cBookBook& reader, size_t count)
  {
    reader.fragments().clear();
    for (size_t i = 0; i < count; ++i) {
      const std::string path = "/External Card/Tale/0" + std::to_string(i + 1) + ".mp3";
      reader.fragments().push_back({path, static_cast<uint32_t>(std::filesystem::file_size(m_root.hostPath(path))), 0});
    }
  }

  // The transcript's lines (read apart from newLines) that begin with `prefix`.
  std::vector<std::string> transcriptWith(const std::string& prefix) const
  {
    std::ifstream file(m_transcript);
    std::vector<std::string> found;
    for (std::string line; std::getline(file, line);) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }
  bool transcriptHas(const std::string& prefix) const { return !transcriptWith(prefix).empty(); }

  // The transcript lines since the last read that begin with `prefix`.
  std::vector<std::string> newLinesWith(const std::string& prefix)
  {
    std::vector<std::string> found;
    for (const std::string& line : newLines()) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }

  // The first item heard since the last read; empty when nothing was.
  std::string firstHeard()
  {
    const spoken_test::Ids said = heard();
    return said.empty() ? std::string() : said.front();
  }

  static const cStackElementBook& at() { return *cBookBook::location(); }
};

// ---- storing the position ----

using BookPlaySave = cBookPlayTest;

TEST_F(BookPlaySave, CardOffsetsLoseTheResumeRewindAndEndRelativeOnesStayAsTheyAre)
{
  cBookBook reader;
  open(reader, tale({1000, 1000, 1000}, kGuid));
  const struct {
    int offset;
    int rewindOnResume;
    int stored;
  } rows[] = {
      {19999, 15, 0},          // a short way in starts the fragment again
      {20000, 15, 5000},
      {20000, 0, 20000},
      {60000, 40, 45000},      // never more than 15 s back
      {60000, -3, 60000},      // nor less than nothing
      {-3, 15, -3},            // 5 s before the end
      {-2, 15, -2},            // 15 s before the end
  };
  for (const auto& row : rows) {
    settings().setInt("rewind_on_resume", row.rewindOnResume, false);
    reader.setLocation(card(), 1, 2, row.offset, false);
    reader.saveBookAndVolumePosition(nullptr);

    unsigned fragment = 0, offset = 0;
    cDbStorageRtm::getInstance()->loadPlaypos(kGuid, "books", fragment, offset);
    EXPECT_EQ(fragment, 2u) << row.offset;
    EXPECT_EQ(static_cast<int>(offset), row.stored) << row.offset << " " << row.rewindOnResume;
    std::string book;
    ASSERT_TRUE(cDbStorageRtm::getInstance()->readLastBookForCard(kCardId, "books", "last_played_book", book,
                                                                  fragment, offset));
    EXPECT_EQ(book, kGuid);
    EXPECT_EQ(static_cast<int>(offset), row.stored);
  }
  // What the reader opens next time is the stored end-relative offset, as an offset.
  cBookBook next;
  cMedia media = card();
  ASSERT_EQ(next.loadBook(media, 1, 1, 0, false), 1);
  EXPECT_EQ(at().fragment_, 2);
  EXPECT_EQ(at().offset_, -2);
}

TEST_F(BookPlaySave, AGivenLocationIsStoredAndAReaderWithoutABookStoresNothing)
{
  cBookBook reader;
  open(reader, tale({1000, 1000, 1000}, kGuid));
  settings().setInt("rewind_on_resume", 15, false);
  cStackElementBook element;
  element.m_media = card();
  element.fragment_ = 3;
  element.offset_ = 25000;
  reader.saveBookAndVolumePosition(&element);
  unsigned fragment = 0, offset = 0;
  cDbStorageRtm::getInstance()->loadPlaypos(kGuid, "books", fragment, offset);
  EXPECT_EQ(fragment, 3u);
  EXPECT_EQ(offset, 10000u);

  // No guid: the medium's last book is not replaced by an empty one.
  cLogCapture log;
  cBookBook empty;
  empty.setLocation(card(), 1, 1, 0, false);
  empty.saveBookAndVolumePosition(nullptr);
  EXPECT_TRUE(log.contains("book_guid_.size() > 0"));
  std::string book;
  ASSERT_TRUE(
      cDbStorageRtm::getInstance()->readLastBookForCard(kCardId, "books", "last_played_book", book, fragment, offset));
  EXPECT_EQ(book, kGuid);
  EXPECT_EQ(fragment, 3u);
}

// An internet book on the shelf whose playlist names `links`, each with a size; its id.
uint32_t appendInternetBook(const std::vector<std::string>& links, uint32_t size)
{
  InetBookRecord record;
  record.libref = "lib";
  record.contentId = "c1";
  record.guid = kGuid;
  record.author = "A";
  record.name = "N";
  record.content = "#Bookvane UTF-8\n";
  for (const std::string& link : links) record.content += link + "\t#size=" + std::to_string(size) + "\n";
  // The storage keeps the wrapper of its first call; this opens this test's books2.db in it.
  cCompexDbWrapper::getInstance();
  dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
  EXPECT_EQ(storage->iBook_Append(record, eInetBookLibrary, eShelveOnShelf, true), 1);
  return static_cast<uint32_t>(storage->iBook_GetDatabaseId(kGuid));
}

TEST_F(BookPlaySave, InternetOffsetsAreStoredAsTheyAreWithTheListAndBook)
{
  const uint32_t id = appendInternetBook({"https://127.0.0.1:1/1.mp3", "https://127.0.0.1:1/2.mp3"}, 100);
  ASSERT_NE(id, 0u);
  cBookBook reader;
  for (int offset : {19999, 60000, -2, -3}) {
    reader.setLocation(offlineBooks(), 4, 2, offset, false);
    cBookBook::location()->id_ = static_cast<int>(id);
    cBookBook::location()->list_kind_ = eInetListAll;
    reader.saveBookAndVolumePosition(nullptr);

    InetBookInfo info;
    ASSERT_EQ(dbInternetBookStorage::getInstance()->iBook_GetInfo(id, info), 1);
    EXPECT_EQ(info.fragment, 2u);
    EXPECT_EQ(static_cast<int>(info.offset), offset);
    uint32_t lastId = 0;
    const std::vector<InetBookPosition> listed = dbInternetBookStorage::getInstance()->iBook_GetIds(0, lastId);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(static_cast<int>(listed[0].offset), offset) << "an offset read back for the list";
    EXPECT_EQ(lastId, id);
  }
  EXPECT_EQ(settings().getInt("inet_list_number", -1), eInetListAll);
  EXPECT_EQ(settings().getInt("inet_book_number", -1), 4);
  // The reader's own list follows.
  ASSERT_EQ(reader.internetList(0).books.size(), 1u);
  EXPECT_EQ(static_cast<int>(reader.internetList(0).books[0].offset), -3);
}

// ---- the playback rate ----

using BookPlayRate = cBookPlayTest;

TEST_F(BookPlayRate, AStoredRateAboveTheScaleIsUsedAsItsTopWithoutTheLimitSignal)
{
  writeBook(tale({1000}));
  cBookBook reader;
  cardFragments(reader, 1);
  reader.setLocation(card(), 1, 1, 0, false);
  settings().setInt("rate_books", 20, false);
  EXPECT_EQ(reader.playSd(), ePlayFragmentCompleted);
  EXPECT_EQ(settings().getInt("rate_books", -1), 15);
  const spoken_test::Ids said = heard();
  EXPECT_EQ(std::count(said.begin(), said.end(), "signal 4"), 0) << "the rate was clamped before it was used";
}

TEST_F(BookPlayRate, ARateRaisedPastTheTopIsStoredAsTheTopWithTheLimitSignal)
{
  writeBook(tale({90000}));
  cBookBook reader;
  cardFragments(reader, 1);
  reader.setLocation(card(), 1, 1, 0, false);
  settings().setInt("rate_books", 15, false);
  cLogCapture log;
  int result = -1;
  {
    cKeyScript keys([&] {
      if (!scripted_wait_until([&] { return log.contains("->BASS_ACTIVE_PLAYING"); })) return;
      cScriptedKeys scripted;
      scripted.press(static_cast<uint16_t>(SCAN_SPEED_FASTER));
      scripted.release();
      scripted_wait_until([&] { return transcriptHas("signal 4"); });
      scripted.press(KBD_BIT_STOP);
      scripted.release();
    });
    result = reader.play();
  }
  EXPECT_EQ(result, ePlayStop);
  EXPECT_TRUE(transcriptHas("signal 4"));
  EXPECT_EQ(settings().getInt("rate_books", -1), 15);
  EXPECT_GT(at().offset_, 0) << "Stop leaves the position reached";
}

// ---- carrying a rewind across fragments ----

using BookRewindCarry = cBookPlayTest;

TEST_F(BookRewindCarry, ARewindLandsWhereItsDistanceEndsAndSaysTheFragment)
{
  const std::vector<int> durations{60000, 60000, 60000, 60000, 60000, 20000, 60000, 60000};
  const struct {
    const char* name;
    std::vector<int> durations;
    int fragment;
    bool forward;
    int rest;
    int result;
    int landFragment;
    int landOffset;
  } rows[] = {
      {"into the next", durations, 4, true, 3000, ePlayContinue, 5, 3000},
      {"over a whole fragment", durations, 4, true, 70000, ePlayContinue, 6, 10000},
      {"under 5 s left: the start of the one after", durations, 4, true, 57000, ePlayContinue, 6, 0},
      {"under 5 s left of the last", durations, 7, true, 58000, ePlayRewindPastEnd, 7, 0},
      {"past the last", durations, 8, true, 1000, ePlayRewindPastEnd, 8, 0},
      {"an unknown length is not passed over", {60000, 60000, 0, 60000}, 2, true, 90000, ePlayContinue, 3, 0},
      {"back into the previous", durations, 5, false, -7000, ePlayContinue, 4, 53000},
      {"within 5 s of its start", durations, 5, false, -62000, ePlayContinue, 4, 0},
      {"back over a whole fragment", durations, 5, false, -70000, ePlayContinue, 3, 50000},
      {"before the first", durations, 2, false, -70000, ePlayRewindPastBegin, 2, 0},
      {"back to an unknown length", {60000, 0, 60000}, 3, false, -90000, ePlayContinue, 2, 0},
  };
  for (const auto& row : rows) {
    cBookBook reader;
    fakeFragments(reader, row.durations, row.fragment);
    heard();
    EXPECT_EQ(reader.carryRewind(row.forward, row.rest), row.result) << row.name;
    EXPECT_EQ(at().fragment_, row.landFragment) << row.name;
    EXPECT_EQ(at().offset_, row.landOffset) << row.name;
    const spoken_test::Ids expected =
        row.result == ePlayContinue ? spoken_test::Ids{"FRAGMENT", numberId(row.landFragment), "silence"}
                                    : spoken_test::Ids{};
    EXPECT_EQ(heard(), expected) << row.name;
  }
}

TEST_F(BookRewindCarry, AnInternetBookCarriesOverItsOwnFragments)
{
  cBookBook reader;
  for (uint32_t ms : {60000u, 60000u, 60000u}) reader.httpFragments().push_back({1, "https://x/a.mp3", 0, 1000, ms, 0});
  reader.setLocation(offlineBooks(), 1, 1, 0, false);
  cBookBook::location()->id_ = 7;
  EXPECT_EQ(reader.carryRewind(true, 65000), ePlayContinue);
  EXPECT_EQ(at().fragment_, 3);
  EXPECT_EQ(at().offset_, 5000);
  EXPECT_EQ(at().id_, 7) << "the book stays the same";
}

// A loud rewind is made while the book plays on: a slow clock leaves a busy machine seconds to
// see the key within the first fragment's last 10 s.
class BookPlayCarry : public cBookPlayTest {
protected:
  BookPlayCarry() : cBookPlayTest(2) {}
};

TEST_F(BookPlayCarry, InLoudRewindOnePlayGoesOnInTheFragmentLandedIn)
{
  writeBook(tale({20000, 60000}));
  cBookBook reader;
  cardFragments(reader, 2);
  reader.setPassBy(eBookPassByLoudRewind);
  reader.setLocation(card(), 1, 1, 10000, false);
  settings().setInt("rate_books", 4, false);
  cLogCapture log;
  int result = -1;
  {
    cKeyScript keys([&] {
      if (!scripted_wait_until([&] { return log.contains("->BASS_ACTIVE_PLAYING"); })) return;
      cScriptedKeys scripted;
      // 10 s + a 15 s step is 5 s into the second fragment.
      scripted.press(KBD_BIT_JOYSTICK_RIGHT);
      scripted_wait_until([&] { return transcriptHas("file /External Card/Tale/02.mp3"); });
      scripted.release();
      scripted.press(KBD_BIT_STOP);
      scripted.release();
    });
    result = reader.play();
  }
  EXPECT_EQ(result, ePlayStop);
  EXPECT_EQ(at().fragment_, 2);
  // 10 s and what played before the key was seen, a 15 s step, less the first fragment's
  // 20 s: 5 s into the second or more, but short of 15 s, as the key came within the first.
  const std::string start = "file /External Card/Tale/02.mp3 from ";
  const std::vector<std::string> second = transcriptWith(start);
  ASSERT_EQ(second.size(), 1u) << "one play of the second fragment, in the same call";
  const int landed = std::stoi(second[0].substr(start.size()));
  EXPECT_GE(landed, 4800);
  EXPECT_LT(landed, 15000);
  EXPECT_GE(at().offset_, landed);
  EXPECT_TRUE(transcriptHas("MSGID_FRAGMENT")) << "the landing is said at once";
}

// ---- plays that cannot start and plays to the end ----

using BookPlayCard = cBookPlayTest;

TEST_F(BookPlayCard, ABookWithoutFragmentsIsABadFormat)
{
  cBookBook reader;
  reader.setLocation(card(), 2, 1, 0, false);
  EXPECT_EQ(reader.playSd(), ePlayError);
  EXPECT_EQ(firstHeard(), "BAD_BOOK_FORMAT");
  reader.setLocation(offlineBooks(), 2, 1, 0, false);
  reader.internetList(0).loaded = true;
  EXPECT_EQ(reader.play(), ePlayBadFile);
  EXPECT_EQ(firstHeard(), "BAD_BOOK_FORMAT");
}

TEST_F(BookPlayCard, AFragmentToTheEndLearnsItsLengthAndBitrate)
{
  writeBook(tale({1000, 2000}));
  cBookBook reader;
  cardFragments(reader, 2);
  reader.setLocation(card(), 1, 2, 0, false);
  EXPECT_EQ(reader.playSd(), ePlayFragmentCompleted);
  EXPECT_EQ(at().fragment_, 2);
  EXPECT_GE(at().offset_, 1500);
  EXPECT_NEAR(reader.fragments()[1].duration, 2000, 100);
  EXPECT_NEAR(reader.fragments()[0].duration, 1000, 250) << "estimated from its size and the bitrate";
  EXPECT_GT(reader.bitrate(), 0);
  EXPECT_EQ(newLinesWith("file "), std::vector<std::string>{"file /External Card/Tale/02.mp3 from 0 ms"});
}

TEST_F(BookPlayCard, AFragmentNumberOutsideTheBookPlaysTheFirst)
{
  writeBook(tale({1000, 1000, 1000}));
  const struct {
    const char* name;
    int fragment;
    int offset;
    int playedFrom;
  } rows[] = {
      {"fragment 0", 0, 300, 300},
      {"past the count", 4, 300, 0},
  };
  for (const auto& row : rows) {
    cBookBook reader;
    cardFragments(reader, 3);
    reader.setLocation(card(), 1, 1, row.offset, false);
    cBookBook::location()->fragment_ = row.fragment;
    newLines();
    EXPECT_EQ(reader.playSd(), ePlayFragmentCompleted) << row.name;
    EXPECT_EQ(at().fragment_, 1) << row.name;
    EXPECT_EQ(newLinesWith("file "),
              std::vector<std::string>{"file /External Card/Tale/01.mp3 from " + std::to_string(row.playedFrom) + " ms"})
        << row.name;
  }
}

TEST_F(BookPlayCard, AFragmentWithoutPathAndAFirstWithoutPathPlaysNothing)
{
  cBookBook reader;
  reader.fragments().assign(2, BookFragment{});
  reader.setLocation(card(), 1, 2, 0, false);
  EXPECT_EQ(reader.playSd(), ePlayError);
  EXPECT_TRUE(newLinesWith("file ").empty());
}

using BookPlayMediumGone = cBookPlayTest;

TEST_F(BookPlayMediumGone, ACardPulledBeforeTheFragmentOpensStopsWithThePositionKept)
{
  cBookBook reader;
  open(reader, tale({1000, 1000, 1000}, kGuid));
  reader.setLocation(card(), 1, 2, 300, false);
  m_root.remove(kCardRoot);
  heard();

  EXPECT_EQ(reader.play(), ePlayStop);
  EXPECT_EQ(at().fragment_, 2);
  EXPECT_EQ(at().offset_, 300);
  EXPECT_TRUE(heard().empty()) << "nothing is said of a bad book";
}

TEST_F(BookPlayMediumGone, ACardPulledWhilePlayingStopsWhereThePlayReached)
{
  writeBook(tale({1000, 20000}));
  cBookBook reader;
  cardFragments(reader, 2);
  reader.setLocation(card(), 1, 2, 0, false);
  cLogCapture log;
  int result = -1;
  {
    cKeyScript pull([&] {
      // Moved away at once, as a card leaves its slot.
      if (scripted_wait_until([&] { return log.contains("->BASS_ACTIVE_PLAYING"); }))
        std::filesystem::rename(m_root.hostPath(kCardRoot), m_root.root() + "/pulled");
    });
    result = reader.playSd();
  }
  EXPECT_EQ(result, ePlayStop);
  EXPECT_EQ(at().fragment_, 2) << "not the next fragment, not the book's beginning";
  EXPECT_GT(at().offset_, 0);
}

// ---- internet books ----

using BookPlayInternet = cBookPlayTest;

TEST_F(BookPlayInternet, AFragmentStreamsOverHttpsAndItsPositionIsStored)
{
  const cFakeHttpCa ca(m_root.makeDir("/Internal Card/ca"));
  ASSERT_TRUE(ca.ok());
  setenv(HTTP_CA_FILE_ENV, ca.caFile().c_str(), 1);
  cFakeHttpServer server(ca.certFile(), ca.keyFile());
  ASSERT_TRUE(server.running());
  std::ifstream mp3(cDaisyBookMaker::sineMp3(2000), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(mp3)), std::istreambuf_iterator<char>());
  server.serve("/1.mp3", bytes, "audio/mpeg");
  server.serve("/2.mp3", bytes, "audio/mpeg");
  const uint32_t id = appendInternetBook({server.url("/1.mp3"), server.url("/2.mp3")},
                                         static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(id, 0u);

  DownloadCacheHooks hooks;
  hooks.getUrlBytesLoaded = [](const std::string&, uint32_t size) { return size / 2; };
  const DownloadCacheHooks previous = download_cache_hooks().install(hooks);

  cBookBook reader;
  std::string guid;
  std::string downloadInfo;
  ASSERT_EQ(dbInternetBookStorage::parseBookContentHttp(id, dbInternetBookStorage::getInstance()->GetLgkContent2(id, downloadInfo),
                                                        reader.httpFragments(), guid),
            2);
  reader.setLocation(offlineBooks(), 1, 7, 900, false);  // past the count: fragment 1 from its start
  cBookBook::location()->id_ = static_cast<int>(id);
  cBookBook::location()->list_kind_ = eInetListAll;

  EXPECT_EQ(reader.play(), ePlayFragmentCompleted);
  download_cache_hooks().install(previous);
  unsetenv(HTTP_CA_FILE_ENV);

  EXPECT_EQ(at().fragment_, 1);
  EXPECT_GE(at().offset_, 1500);
  EXPECT_EQ(reader.httpFragments()[0].downloaded, static_cast<uint32_t>(bytes.size() / 2));
  EXPECT_NEAR(reader.httpFragments()[0].duration, 2000, 100);
  EXPECT_GE(server.count("GET", "/1.mp3"), 1u);
  EXPECT_EQ(server.count("GET", "/2.mp3"), 0u);
  InetBookInfo info;
  ASSERT_EQ(dbInternetBookStorage::getInstance()->iBook_GetInfo(id, info), 1);
  EXPECT_EQ(info.fragment, 1u);
  EXPECT_EQ(static_cast<int>(info.offset), at().offset_);
}

TEST_F(BookPlayInternet, AServerThatDoesNotAnswerSaysError)
{
  cBookBook reader;
  reader.httpFragments().push_back({1, "https://127.0.0.1:1/none.mp3", 1, 100, 0, 0});
  reader.setLocation(offlineBooks(), 1, 1, 0, false);
  reader.internetList(0).loaded = true;
  heard();
  EXPECT_EQ(reader.play(), ePlayError);
  EXPECT_EQ(heard(), spoken_test::Ids{"ERROR"});
}

TEST_F(BookPlayInternet, SizeAndTimeTellTheDownloadedShare)
{
  const struct {
    const char* name;
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> downloaded;
    int fragment;
    int result;
    spoken_test::Ids said;
  } rows[] = {
      // 10 s + 5 s into 20 s; the third's 10 s estimated from the current one's ms per byte.
      {"sizes", {16000, 32000, 16000}, {16000, 8000, 0}, 2, 37,
       {"15", "SEC_3", "COMMON_TIME", "40", "SEC_3", "SIZE"}},
      {"no sizes", {0, 0, 0}, {0, 0, 0}, 2, -1, {}},
      {"no fragment", {16000, 32000, 16000}, {0, 0, 0}, 4, 0, {}},
  };
  for (const auto& row : rows) {
    cBookBook reader;
    const uint32_t durations[] = {10000, 20000, 0};
    for (size_t i = 0; i < 3; ++i)
      reader.httpFragments().push_back({1, "https://x/" + std::to_string(i), static_cast<uint32_t>(i + 1), row.sizes[i],
                                        durations[i], row.downloaded[i]});
    reader.setLocation(offlineBooks(), 1, row.fragment, 5000, false);
    heard();
    EXPECT_EQ(reader.sayInternetSizeAndTime(), row.result) << row.name;
    spoken_test::Ids said = heard();
    if (said.size() > row.said.size()) said.resize(row.said.size());
    EXPECT_EQ(said, row.said) << row.name;
  }
}

}  // namespace
}  // namespace book_test
