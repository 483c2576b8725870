// One DAISY Online book in the internet menu: its download playlist and GUID line, the record
// filled from the library, the preview with the offer to add it, the context menu's add, add
// and download, remove and annotation, and their failures.
#include "online/daisyonline/tests/daisy_node_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "online/daisyonline/DaisyOnlineContentNode.h"
#include "online/daisyonline/book_playlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

namespace daisy_test {
namespace {

using DaisyPlaylist = cDaisyNodeTest;
using DaisyContentMetadataFill = cDaisyNodeTest;
using DaisyContentPreview = cDaisyNodeTest;
using DaisyContentMenu = cDaisyNodeTest;
using DaisyContentAnnotation = cDaisyNodeTest;

// A linear, exact search that serves two kinds of list: announcements heard from the device and
// the content ids that the fake library reports as issued.
bool contains(const Ids& said, const std::string& id)
{
  return std::find(said.begin(), said.end(), id) != said.end();
}

// The MD5 of the bytes as the openssl tool computes it, so that the digest does not come from
// the program's own code.
std::array<uint8_t, 16> opensslMd5(const std::string& folder, const std::string& bytes)
{
  // A fixed name inside the caller's folder, so each call overwrites the input of the one before.
  // The quotes in the command below keep a folder with spaces in one argument.
  const std::string path = folder + "/md5_input.bin";
  // The stream is a temporary that closes at the end of this statement, which flushes the bytes
  // before openssl opens the file. Binary mode keeps them unaltered, as a changed line ending
  // would change the digest.
  std::ofstream(path, std::ios::binary) << bytes;
  std::array<uint8_t, 16> digest{};
  FILE* pipe = popen(("openssl dgst -md5 -binary '" + path + "'").c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  // EXPECT_NE records the failure but does not stop the function, so the null pipe has to be
  // caught here before fread and pclose use it.
  if (!pipe) return digest;
  EXPECT_EQ(std::fread(digest.data(), 1, digest.size(), pipe), digest.size());
  pclose(pipe);
  return digest;
}

// The GUID line written out by hand from the digest's bytes.
std::string expectedGuidLine(const std::array<uint8_t, 16>& d)
{
  // The text takes 45 characters: 7 for "#GUID={", 36 for the dashed digits and 2 for the closing
  // brace and newline. With the terminator it fits well within the buffer.
  char line[80];
  // Each group of four digest bytes is printed in reverse, so bytes 01 02 03 04 open the line as
  // 04030201. The second and third groups are reversed as whole words too, and a dash merely falls
  // in their middle: d[7] d[6], dash, d[5] d[4].
  std::snprintf(line, sizeof line, "#GUID={%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n", d[3],
                d[2], d[1], d[0], d[7], d[6], d[5], d[4], d[11], d[10], d[9], d[8], d[15], d[14], d[13], d[12]);
  return line;
}

TEST_F(DaisyPlaylist, OnlyWebMp3ResourcesBecomeLinesWhileEverySizeCounts)
{
  // The scheme and the extension match in either letter case, and the extension needs its dot, so
  // a path ending in "/mp3" is refused. A tab separates the address from its size and a newline
  // ends the entry, so an address holding such a character could forge a field or a whole line.
  // Carriage return and DEL are refused as well.
  const struct {
    const char* uri;
    bool listed;
  } rows[] = {
      {"http://lib.example/b/1.mp3", true},
      {"https://lib.example/b/2.MP3", true},
      {"HTTPS://lib.example/b/3.Mp3", true},
      {"http://lib.example/b/book.smil", false},
      {"http://lib.example/b/ncc.xml", false},
      {"http://lib.example/b/mp3", false},
      {"ftp://lib.example/b/4.mp3", false},
      {"file:///b/5.mp3", false},
      {"/b/6.mp3", false},
      {"http://lib.example/b/7\t#size=1.mp3", false},
      {"http://lib.example/b/8\n.mp3", false},
      {"http://lib.example/b/9\r.mp3", false},
      {"http://lib.example/b/\x7f.mp3", false},
  };
  std::vector<DaisyContentResource> resources;
  std::string lines;
  int32_t total = 0;
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(daisy_resource_listed(rows[i].uri), rows[i].listed) << i;
    DaisyContentResource resource;
    resource.uri = rows[i].uri;
    // Every resource gets a different size, 100 to 112, so the sum shows which ones were counted:
    // all thirteen give 1378, while the three listed ones alone would give 303.
    resource.size = static_cast<int32_t>(100 + i);
    resources.push_back(resource);
    total += resource.size;
    if (rows[i].listed) lines += std::string(rows[i].uri) + "\t#size=" + std::to_string(resource.size) + "\n";
  }
  // Starts at a value no sum here can give, so a call that leaves the output untouched fails the
  // check.
  int32_t size = -1;
  EXPECT_EQ(daisy_playlist_body("Автор Книга", resources, size), "#Title=Автор Книга\n#Bookvane UTF-8\n" + lines);
  EXPECT_EQ(size, total);

  // A resource list without MP3 files still gives the two key lines.
  EXPECT_EQ(daisy_playlist_body("T", {}, size), "#Title=T\n#Bookvane UTF-8\n");
  // The variable still held the previous total, so this also shows that the function overwrites
  // the output instead of adding to it.
  EXPECT_EQ(size, 0);
}

TEST_F(DaisyPlaylist, TheGuidLineAndTheGuidComeFromTheMd5OfTheBody)
{
  // One body has an empty title and no entries. The other has multi-byte text and an entry, so the
  // digest has to be taken over the UTF-8 bytes.
  for (const std::string& body : {std::string("#Title=\n#Bookvane UTF-8\n"),
                                 std::string("#Title=Книга\n#Bookvane UTF-8\nhttp://a/1.mp3\t#size=5\n")}) {
    const std::array<uint8_t, 16> digest = opensslMd5(m_root.root(), body);
    std::string guid;
    const std::string line = daisy_playlist_guid_line(body, guid);
    EXPECT_EQ(line, expectedGuidLine(digest)) << body;
    // Four little-endian words: the digits of the line without its dashes.
    std::string digits;
    // "#GUID={" is seven characters long, so the dashed digits start at index 7 and run for 36.
    // Dropping the four dashes leaves the 32 digits of the guid.
    for (char c : line.substr(7, 36))
      if (c != '-') digits += c;
    EXPECT_EQ(guid, digits);

    // The storage reads the same guid back from the playlist.
    std::vector<InetBookFragment> fragments;
    std::string parsed;
    // The digest covers the body alone. The GUID line is put in front afterwards, so it can't be
    // part of what it is computed from.
    dbInternetBookStorage::parseBookContentHttp(0, line + body, fragments, parsed);
    EXPECT_EQ(parsed, guid);
  }
}

TEST_F(DaisyContentMetadataFill, TheRecordHoldsTheMetadataAndOnlyTheMp3Resources)
{
  // The tab and both quotation marks must each turn into one space in the record. That gives two
  // spaces after the first word, for the tab and the opening quote, and one at the very end.
  cFakeDaisyOnlineServer::Book upper = book("b-upper", "Заглавие\t\"в кавычках\"");
  upper.upperCaseMp3 = true;
  upper.fragments = 3;
  upper.description = "О книге";
  upper.audioTitle = true;
  addBook(upper);

  // The node's own label is shorter than the title in the metadata, so the author checked below
  // can only have come from the service's answer.
  DaisyOnlineContentNode node(cp1251("Заглавие"), "", {"b-upper", "Заглавие", ""}, client());
  const size_t resourceCount = m_server->resources("b-upper").size();
  ASSERT_EQ(resourceCount, 5u) << "three fragments, a SMIL and an XML file";
  // The result counts every resource the service listed, five here, and not just the three that
  // become playlist entries.
  EXPECT_EQ(node.updateMetadata(true), static_cast<int>(resourceCount));

  const DaisyBookRecord& record = node.book();
  EXPECT_EQ(record.libref, libref());
  EXPECT_EQ(record.contentId, "b-upper");
  EXPECT_EQ(record.author, "Заглавие  в кавычках ");
  EXPECT_TRUE(record.name.empty());
  EXPECT_EQ(record.annotation, "О книге");
  EXPECT_FALSE(record.titleUrl.empty());
  EXPECT_EQ(record.size, static_cast<int32_t>(m_server->bookSize("b-upper")));

  std::string body = "#Title=" + record.author + "\n#Bookvane UTF-8\n";
  // Rebuilds the playlist from what the server really serves, in its order. The length test comes
  // first because size() - 4 would wrap around on a shorter address and make substr throw.
  for (const cFakeDaisyOnlineServer::ServedResource& resource : m_server->resources("b-upper"))
    if (resource.url.size() > 4 && resource.url.substr(resource.url.size() - 4) == ".MP3")
      body += resource.url + "\t#size=" + std::to_string(resource.size) + "\n";
  // Makes sure the upper-case extension and the third fragment are present, so the comparison
  // below can't pass on a playlist that merely lacks them.
  ASSERT_NE(body.find("fragment3.MP3"), std::string::npos);
  std::string guid;
  EXPECT_EQ(record.content, daisy_playlist_guid_line(body, guid) + body);
  EXPECT_EQ(record.guid, guid);
}

TEST_F(DaisyContentMetadataFill, NoResourcesGiveZeroAndUnreadableOnesMinusOne)
{
  addBook(book("b1"));
  DaisyOnlineContentNode node("b1", "", {"b1", "b1", ""}, client());
  // Replaces only the next answer to this operation, so each case below has to set its own.
  m_server->answerRawNext("getContentResources",
                          cFakeDaisyOnlineServer::envelope(
                              "<getContentResourcesResponse xmlns=\"http://www.daisy.org/ns/daisy-online/\">"
                              "<resources/></getContentResourcesResponse>"));
  EXPECT_EQ(node.updateMetadata(true), 0);
  // With no resources the update stops after the first request and does not ask for the metadata.
  EXPECT_EQ(m_server->count("getContentMetadata"), 0u);

  // A fault reads as an answer without resources; an answer that is no XML gives none.
  m_server->failNext("getContentResources", cFakeDaisyOnlineServer::Fault{});
  EXPECT_EQ(node.updateMetadata(true), 0);
  m_server->answerRawNext("getContentResources", "Service Unavailable");
  EXPECT_EQ(node.updateMetadata(true), -1);

  // Play on a book whose resources cannot be had says the error and nothing else.
  m_server->answerRawNext("getContentResources", "Service Unavailable");
  // The result is dropped on purpose: what was said earlier must not count towards this run.
  heard();
  {
    cRun run(*this, node);
    EXPECT_TRUE(run.returned());
  }
  const Ids said = heardTill("ERROR");
  EXPECT_TRUE(contains(said, "ERROR"));
  EXPECT_FALSE(contains(said, "SHELVE_PRE"));
}

TEST_F(DaisyContentPreview, AStoredBookIsPreviewedThenAlreadyAddedAndNothingIssued)
{
  // These are the statuses of a book that is already stored. Even one marked for removal gets the
  // preview and then the notice, not the offer to add it.
  for (const int shelveStatus : {eShelveToIssue, eShelveOnShelf, eShelveToRemove}) {
    const std::string id = "s" + std::to_string(shelveStatus);
    addBook(book(id));
    store(id, shelveStatus);
    DaisyOnlineContentNode node(id, "", {id, id, ""}, client());
    m_server->clearCalls();
    heard();
    {
      cRun run(*this, node);
      const Ids said = heardTill("ALREADY_ADDED", true);
      EXPECT_TRUE(run.returned());
      // Counting starts at the preview's opening announcement, so nothing said before it can add
      // to the numbers. The assertion on the next line has to come before the iterator is used as
      // a start.
      const auto pre = std::find(said.begin(), said.end(), "SHELVE_PRE");
      ASSERT_NE(pre, said.end()) << shelveStatus;
      // Two, because book() makes books of two fragments: each is announced once and played once.
      EXPECT_EQ(std::count(pre, said.end(), "FRAGMENT"), 2) << shelveStatus;
      EXPECT_EQ(std::count(pre, said.end(), "file"), 2) << "both fragments played, status " << shelveStatus;
      EXPECT_FALSE(contains(said, "SHELVE_HINT")) << shelveStatus;
    }
    EXPECT_EQ(m_server->count("issueContent"), 0u) << shelveStatus;
    // Play must leave the stored status as it was, so a book waiting to be issued or removed still
    // waits for the synchronisation.
    EXPECT_EQ(status(id), shelveStatus);
  }
}

TEST_F(DaisyContentPreview, DecliningDeletesThePreviewsCacheFilesAndAcceptingAddsTheBook)
{
  // Without the cache the fragments are read straight from the server, and there would be no files
  // for the preview to leave behind or delete.
  useDownloadCache();
  addBook(book("b1"));
  std::vector<std::string> cacheFiles;
  // Works out where each playable resource lands in the cache. The SMIL and XML files are not
  // listed, which leaves two paths.
  for (const cFakeDaisyOnlineServer::ServedResource& resource : m_server->resources("b1"))
    if (daisy_resource_listed(resource.url)) cacheFiles.push_back(m_root.hostPath(inet_book_cache_path(resource.url)));
  ASSERT_EQ(cacheFiles.size(), 2u);

  DaisyOnlineContentNode node(cp1251("Книга"), "", {"b1", "Книга", ""}, client());
  {
    cRun run(*this, node);
    heardTill("SHELVE_HINT");
    // Checked while the offer is still waiting for a key, so the files are known to exist before
    // Stop. Otherwise their absence afterwards would prove nothing.
    for (const std::string& file : cacheFiles) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    tap(KBD_BIT_STOP);
    EXPECT_TRUE(run.returned());
  }
  for (const std::string& file : cacheFiles) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  EXPECT_EQ(m_server->count("issueContent"), 0u);
  EXPECT_EQ(status("b1"), eShelveNone);

  heard();
  {
    // The same node is played again, which shows that declining leaves it usable and that the
    // preview fetches its fragments anew.
    cRun run(*this, node);
    heardTill("SHELVE_HINT");
    tap(KBD_BIT_PLAY);
    const Ids said = heardTill("APPENDED");
    EXPECT_TRUE(contains(said, "APPENDED"));
    EXPECT_TRUE(run.returned());
  }
  EXPECT_EQ(m_server->count("issueContent"), 1u);
  EXPECT_EQ(m_server->issued(), std::vector<std::string>{"b1"});
  // The book goes straight to the on-shelf status, not to the one waiting to be issued, because
  // the service has already accepted it.
  EXPECT_EQ(status("b1"), eShelveOnShelf);
  // The lookup uses the guid that the node computed from its playlist. A positive id means the
  // book is stored under that same guid.
  EXPECT_GT(storage()->iBook_GetDatabaseId(node.book().guid), 0);
}

TEST_F(DaisyContentPreview, AFullCardRefusingTheCleaningSaysLowSpaceAndPlaysNothing)
{
  // The fixture does not register this prompt, and only the full-card path needs it.
  known({"TMPFILES_REMOVING"});
  addBook(book("b1"));
  // Overrides the 8 GiB that the fixture sets. The fixture's destructor drops the override, so
  // other tests are not affected.
  internal_card_free_bytes_override(0);
  DaisyOnlineContentNode node("b1", "", {"b1", "b1", ""}, client());
  heard();
  {
    cRun run(*this, node);
    heardTill("CONFIRM_PLEASE", true);
    // Stop answers the question about cleaning with a refusal, so no space is gained and the
    // preview can't start.
    tap(KBD_BIT_STOP);
    const Ids said = heardTill("LOW_SPACE", true);
    EXPECT_TRUE(contains(said, "LOW_SPACE")) << testing::PrintToString(said);
    EXPECT_FALSE(contains(said, "SHELVE_PRE"));
    EXPECT_FALSE(contains(said, "file"));
    EXPECT_TRUE(run.returned());
  }
  EXPECT_EQ(m_server->count("issueContent"), 0u);
  EXPECT_EQ(status("b1"), eShelveNone);
}

TEST_F(DaisyContentPreview, ABookWithoutMp3FragmentsIsABadFormat)
{
  cFakeDaisyOnlineServer::Book smilOnly = book("b-smil");
  // The SMIL and XML files remain, so the resource list is not empty and yet nothing in it can be
  // played. That is reported differently from resources that can't be fetched, which end in a
  // plain error.
  smilOnly.fragments = 0;
  addBook(smilOnly);
  DaisyOnlineContentNode node("b-smil", "", {"b-smil", "b-smil", ""}, client());
  {
    cRun run(*this, node);
    EXPECT_TRUE(run.returned());
  }
  const Ids said = heardTill("BAD_BOOK_FORMAT");
  EXPECT_TRUE(contains(said, "BAD_BOOK_FORMAT"));
  EXPECT_FALSE(contains(said, "SHELVE_HINT"));
  EXPECT_EQ(m_server->count("issueContent"), 0u);
}

TEST_F(DaisyContentMenu, TheItemsFollowTheShelveStatus)
{
  // Adding is offered only for a book that is not stored, and removal only while it is waiting to
  // be issued or on the shelf. A book already marked for removal offers neither.
  const struct {
    int status;
    Ids items;
  } rows[] = {
      {eShelveNone, {"SHELVE_ADD_MENU", "SHELVE_ADD_AND_DOWNLOAD_MENU", "BOOK_ANNOTATION", "EQ_SETTINGS"}},
      {eShelveToIssue, {"BOOK_REMOVING", "BOOK_ANNOTATION", "EQ_SETTINGS"}},
      {eShelveOnShelf, {"BOOK_REMOVING", "BOOK_ANNOTATION", "EQ_SETTINGS"}},
      {eShelveToRemove, {"BOOK_ANNOTATION", "EQ_SETTINGS"}},
  };
  for (const auto& row : rows) {
    const std::string id = "m" + std::to_string(row.status);
    addBook(book(id));
    // A book that was never stored already reads as having no status, so that row needs no record.
    if (row.status != eShelveNone) store(id, row.status);
    DaisyOnlineContentNode node(id, "", {id, id, ""}, client());
    heard();
    cRun run(*this, [&] { node.contextMenu(); });
    // The menu announces its first item by itself. Each later one needs a key press, and the last
    // thing heard after it is taken as the item, so a wrong or missing entry shows up in the
    // comparison.
    Ids items{heardTill(row.items.front(), true).back()};
    for (size_t i = 1; i < row.items.size(); ++i) {
      tap(KBD_BIT_JOYSTICK_UP);
      items.push_back(heardTill(row.items[i], true).back());
    }
    EXPECT_EQ(items, row.items) << row.status;
    tap(KBD_BIT_STOP);
    EXPECT_TRUE(run.returned()) << row.status;
    // Moving through the menu and leaving with Stop must send no request that changes the shelf.
    // The two counts are added so that one check covers both.
    EXPECT_EQ(m_server->count("issueContent") + m_server->count("returnContent"), 0u) << row.status;
  }
}

TEST_F(DaisyContentMenu, AddAndAddAndDownloadIssueAndStoreTheBook)
{
  // The path to the chosen item also sets the number of key presses: one item means Play at once,
  // two mean one step up and then Play.
  const struct {
    const char* id;
    Ids items;  // up to the chosen one
    bool offline;
  } rows[] = {{"a1", {"SHELVE_ADD_MENU"}, false}, {"a2", {"SHELVE_ADD_MENU", "SHELVE_ADD_AND_DOWNLOAD_MENU"}, true}};
  for (const auto& row : rows) {
    addBook(book(row.id));
    DaisyOnlineContentNode node(row.id, "", {row.id, row.id, ""}, client());
    m_server->clearCalls();
    heard();
    {
      cRun run(*this, [&] { node.contextMenu(); });
      const Ids said = choose(row.items, "APPENDED");
      EXPECT_TRUE(contains(said, "APPENDED")) << row.id;
      EXPECT_TRUE(run.returned()) << row.id;
    }
    EXPECT_EQ(m_server->count("issueContent"), 1u) << row.id;
    EXPECT_TRUE(contains(m_server->issued(), row.id));
    EXPECT_EQ(status(row.id), eShelveOnShelf);
    // Looked up only after the add has finished, since the guid comes from the record that the
    // node fills on the way.
    const int id = storage()->iBook_GetDatabaseId(node.book().guid);
    ASSERT_GT(id, 0) << row.id;
    std::string downloadInfo;
    // The stored playlist must equal the node's text exactly, GUID line included.
    EXPECT_EQ(storage()->GetLgkContent2(static_cast<uint32_t>(id), downloadInfo), node.book().content);
    // Marked for offline use and not downloaded yet, or streamed and free to be marked.
    EXPECT_EQ(storage()->iBook_canUnmarkPersistent(static_cast<uint32_t>(id)), row.offline ? 1 : 0) << row.id;
    EXPECT_EQ(storage()->iBook_canMarkPersistent(static_cast<uint32_t>(id)), row.offline ? 0 : 1) << row.id;
  }
}

TEST_F(DaisyContentMenu, AnAddThatTheLibraryRefusesOrDoesNotListSaysErrorAndStoresNothing)
{
  const struct {
    const char* id;
    bool refuse;  // issueContent answers false; otherwise the issued list leaves the book out
  } rows[] = {{"r1", true}, {"r2", false}};
  for (const auto& row : rows) {
    addBook(book(row.id));
    m_server->refuse("issueContent", row.refuse);
    // For r2 the service accepts the issue, but the next content list holds only the item "other".
    // The add must therefore confirm the book in that list and not rely on the accepted request
    // alone.
    if (!row.refuse)
      m_server->answerRawNext("getContentList",
                              cFakeDaisyOnlineServer::envelope(
                                  "<getContentListResponse xmlns=\"http://www.daisy.org/ns/daisy-online/\"><contentList id=\"issued\" totalItems=\"1\">"
                                  "<contentItem id=\"other\"><label><text>x</text></label></contentItem>"
                                  "</contentList></getContentListResponse>"));
    DaisyOnlineContentNode node(row.id, "", {row.id, row.id, ""}, client());
    heard();
    {
      cRun run(*this, [&] { node.contextMenu(); });
      // One step up and Play choose the add with download, so a failure must also keep that
      // variant from reporting success or storing anything.
      const Ids said = choose({"SHELVE_ADD_MENU", "SHELVE_ADD_AND_DOWNLOAD_MENU"}, "ERROR");
      EXPECT_TRUE(contains(said, "ERROR")) << row.id;
      EXPECT_FALSE(contains(said, "APPENDED")) << row.id;
      EXPECT_TRUE(run.returned()) << row.id;
    }
    EXPECT_EQ(status(row.id), eShelveNone) << row.id;
    EXPECT_EQ(storage()->iBook_GetDatabaseId(node.book().guid), 0) << row.id;
    m_server->refuse("issueContent", false);
  }
}

TEST_F(DaisyContentMenu, RemoveAsksReturnsTheBookAndDeletesItLocally)
{
  // Stop sends no request and keeps the book. Play with a refused return sends one request but
  // keeps the book on both sides, unlike the synchronisation, which deletes it locally even then.
  // Only an accepted return removes it.
  const struct {
    const char* id;
    uint16_t answer;     // the key that answers the confirmation
    bool refuse;         // returnContent answers false
    const char* heard;   // what ends the dialog
    bool removed;
  } rows[] = {
      {"d1", KBD_BIT_STOP, false, "CANCELLED_1", false},
      {"d2", KBD_BIT_PLAY, true, "ERROR", false},
      {"d3", KBD_BIT_PLAY, false, "BOOK_REMOVED", true},
  };
  for (const auto& row : rows) {
    // Added as already issued, so the service has a book to take back and its issued list can show
    // whether that happened.
    addBook(book(row.id), true);
    store(row.id, eShelveOnShelf);
    m_server->refuse("returnContent", row.refuse);
    DaisyOnlineContentNode node(row.id, "", {row.id, row.id, ""}, client());
    m_server->clearCalls();
    heard();
    {
      cRun run(*this, [&] { node.contextMenu(); });
      // Removal is the first item for a book on the shelf, so no step up is needed. The collected
      // announcements include the question, which is where the warning is looked for.
      const Ids asked = choose({"BOOK_REMOVING"}, "CONFIRM_PLEASE");
      EXPECT_TRUE(contains(asked, "WILLBE")) << row.id;
      tap(row.answer);
      EXPECT_TRUE(contains(heardTill(row.heard, true), row.heard)) << row.id;
      EXPECT_TRUE(run.returned()) << row.id;
    }
    // The refused return still counts as one call: the request was sent and only its answer was
    // negative.
    EXPECT_EQ(m_server->count("returnContent"), row.answer == KBD_BIT_PLAY ? 1u : 0u) << row.id;
    EXPECT_EQ(contains(m_server->issued(), row.id), !row.removed) << row.id;
    EXPECT_EQ(status(row.id), row.removed ? eShelveNone : eShelveOnShelf) << row.id;
    EXPECT_EQ(node.isRemoved(), row.removed) << row.id;
    m_server->refuse("returnContent", false);
  }
}

TEST_F(DaisyContentAnnotation, TheServiceIsAskedWithTheLibraryAndTheContentIdEscaped)
{
  std::vector<std::string> queries;
  // Guards the status to answer with and the collected queries, which the server's handler and the
  // test's own code both use.
  std::mutex lock;
  int answer = 404;
  m_annotation.handle("/get_annotation/", [&](const cFakeHttpServer::Request& request) {
    std::lock_guard guard(lock);
    queries.push_back(request.query);
    cFakeHttpServer::Answer out;
    out.status = answer;
    out.body = answer == 200 ? "Краткое содержание." : "gone";
    return out;
  });
  // A content id that would add keys to the query, and a book without a description.
  const std::string contentId = "id&server=evil x#1";
  const std::string daisyNs = " xmlns=\"http://www.daisy.org/ns/daisy-online/\"";
  // The fake library holds no book with this id, so both of its answers are written by hand. One
  // playable resource is enough for the record to be filled.
  const std::string resources = cFakeDaisyOnlineServer::envelope(
      "<getContentResourcesResponse" + daisyNs + "><resources><resource uri=\"" + m_server->url("/x/1.mp3") +
      "\" mimeType=\"audio/mpeg\" size=\"10\" localURI=\"1.mp3\"/></resources></getContentResourcesResponse>");
  const std::string metadata = cFakeDaisyOnlineServer::envelope(
      "<getContentMetadataResponse" + daisyNs + " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><contentMetadata>"
      "<metadata><dc:title>T</dc:title></metadata></contentMetadata></getContentMetadataResponse>");
  DaisyOnlineContentNode node("n", "", {contentId, "n", ""}, client());
  const struct {
    int status;
    Ids heard;  // in order, after the item
  } rows[] = {{404, {"BOOK_ANNOTATION_ABSENT"}},
              {500, {"SERVER_ERROR", "500"}},
              {200, {"text:Краткое содержание."}}};
  for (const auto& row : rows) {
    {
      std::lock_guard guard(lock);
      answer = row.status;
    }
    // Set again on every pass, since each prepared answer serves a single request.
    m_server->answerRawNext("getContentResources", resources);
    m_server->answerRawNext("getContentMetadata", metadata);
    heard();
    {
      cRun run(*this, [&] { node.contextMenu(); });
      // Waits for the last expected announcement: for status 500 that is the number, so the error
      // name before it is collected too.
      const Ids said = choose({"SHELVE_ADD_MENU", "SHELVE_ADD_AND_DOWNLOAD_MENU", "BOOK_ANNOTATION"}, row.heard.back());
      const auto item = std::find(said.begin(), said.end(), "BOOK_ANNOTATION");
      Ids after;
      // Keeps only the expected announcements that follow the menu item. A repeat or a swapped
      // order fails the comparison, while unrelated ones such as waiting prompts are ignored.
      std::copy_if(item, said.end(), std::back_inserter(after), [&](const std::string& id) {
        return std::find(row.heard.begin(), row.heard.end(), id) != row.heard.end();
      });
      EXPECT_EQ(after, row.heard) << row.status << testing::PrintToString(said);
      EXPECT_TRUE(run.returned()) << row.status;
    }
  }
  std::lock_guard guard(lock);
  // One query for each row, so an earlier failure is not remembered and the service is asked
  // again.
  ASSERT_EQ(queries.size(), 3u);
  for (const std::string& query : queries) {
    // A search backwards from position 0 can only match at the start, so this is a prefix test. It
    // stops before the port, which the fake server's address supplies.
    EXPECT_EQ(query.rfind("server=https%3A%2F%2F127.0.0.1%3A", 0), 0u) << query;
    // In the id, "&" becomes %26, "=" becomes %3D, the space %20 and "#" %23. Left as they were,
    // the first two would add a second server key and the "#" would cut the query short.
    const std::string tail = "&content_id=id%26server%3Devil%20x%231";
    // The smaller of the two lengths keeps the start from wrapping below zero, so a query that is
    // too short fails the comparison instead of throwing.
    EXPECT_EQ(query.substr(query.size() - std::min(query.size(), tail.size())), tail) << query;
    EXPECT_EQ(query.find('#'), std::string::npos) << query;
  }
  EXPECT_EQ(m_server->count("issueContent"), 0u);
}

TEST_F(DaisyContentAnnotation, TheBooksDescriptionIsReadWithoutAskingTheService)
{
  int asked = 0;
  m_annotation.handle("/get_annotation/", [&](const cFakeHttpServer::Request&) {
    ++asked;
    return cFakeHttpServer::Answer{};
  });
  cFakeDaisyOnlineServer::Book described = book("b1");
  // book() leaves the description empty, so it has to be set here for the node to have a text of
  // its own.
  described.description = "Описание книги.";
  addBook(described);
  DaisyOnlineContentNode node("b1", "", {"b1", "b1", ""}, client());
  // Fills the record first, so the description is already in the node when the annotation is
  // requested.
  ASSERT_GT(node.updateMetadata(true), 0);
  heard();
  {
    // Calls the annotation directly and not through the menu, so the only text to wait for is the
    // description itself.
    cRun run(*this, [&] { node.sayAnnotation(); });
    const Ids said = heardTill("text:Описание книги.", true);
    EXPECT_TRUE(contains(said, "text:Описание книги.")) << testing::PrintToString(said);
    EXPECT_TRUE(run.returned());
  }
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace daisy_test
