// What the tests of the DAISY Online nodes share: the catalogue nodes' fixture (device root,
// transcript, test CA, scripted keys, a node's Play on a thread of its own) with a fake DAISY
// Online library on HTTPS signed by the same CA, a plain annotation service, the program's
// books2.db, a roomy internal card, and a client logged on to the library.
#pragma once

#include "app/keyboard/kbd_codes.h"
#include "app/utils/md5.h"
#include "app/win32any/plain_files.h"
#include "internet/menu/tests/node_test_support.h"
#include "online/daisyonline/DaisyOnlineClient.h"
#include "sound/bassio/bass_net_hooks.h"
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/upkeep/cache_hooks.h"
#include "storage/win32any/path_utils.h"
#include "streaming/bassfc/streaming_install.h"
#include "testsupport/cFakeDaisyOnlineServer.h"
#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace daisy_test {

using node_test::cp1251;
using webhelpers_test::Ids;

class cDaisyNodeTest : public node_test::cNodeTest<webhelpers_test::cWebHelpersTest> {
protected:
  cDaisyNodeTest() : m_previousNetHooks(bass_net_hooks().get()), m_previousCacheHooks(download_cache_hooks().get())
  {
    known({"ERROR", "AUTH_ERROR", "GET_SHELVE_FAILED", "SHELVE_SYNC", "DONE", "LIST_EMPTY", "TALKING_BOOK_NF",
           "INET_VOICE_SEARCH_HINT", "INET_TEXT_SEARCH_HINT", "ENTER_AUTHOR_AND_NAME", "SAY_AUTHOR_AND_NAME", "SEARCH",
           "SHELVE_PRE", "FRAGMENT", "ALREADY_ADDED", "SHELVE_HINT", "CANCELLED_1", "LOW_SPACE", "LOW_MEDIA_SPACE",
           "BAD_BOOK_FORMAT", "APPENDED", "ALREAD_EXIST", "DB_ERROR", "WILLBE", "BOOK_REMOVING", "CONFIRM_PLEASE",
           "BOOK_REMOVED", "BOOK_ANNOTATION", "BOOK_ANNOTATION_ABSENT", "SERVER_ERROR", "SHELVE_ADD_MENU",
           "SHELVE_ADD_AND_DOWNLOAD_MENU", "EQ_SETTINGS", "EXIT_MENU", "TRY_AGAIN", "WAIT", "CONTEXT_MENU"});
    for (int n = 0; n <= 600; n += 100) known({std::to_string(n)});
    std::filesystem::create_directories(m_root.hostPath("/Internal Card/RUNTIME/CACHE3"));
    std::filesystem::create_directories(m_root.hostPath("/Internal Card/RUNTIME/CACHE_AUDIO_TITLES"));
    std::filesystem::create_directories(m_root.root() + "/daisy_server");
    internal_card_free_bytes_override(uint64_t(8) << 30);
    // The storage keeps the wrapper of its first call, which the last test released.
    EXPECT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr) << "books2.db did not open";
    m_server = std::make_unique<cFakeDaisyOnlineServer>(m_root.root() + "/daisy_server", m_ca);
    webhelpers_test::setServiceBase(eServiceDaisyAnnotation, m_annotation.url(""));
  }
  ~cDaisyNodeTest() override
  {
    m_client.reset();
    m_server.reset();
    webhelpers_test::setServiceBase(eServiceDaisyAnnotation, "");
    webhelpers_test::setServiceBase(eServiceBookshelfMarker, "");
    internal_card_free_bytes_override(std::nullopt);
    bass_net_hooks().install(m_previousNetHooks);
    download_cache_hooks().install(m_previousCacheHooks);
  }

  void SetUp() override { ASSERT_TRUE(m_server->start()) << "the fake library did not start"; }

  // Adds a book to the library; ffmpeg makes its fragments.
  void addBook(const cFakeDaisyOnlineServer::Book& book, bool issued = false)
  {
    ASSERT_TRUE(m_server->addBook(book, issued)) << "ffmpeg could not make " << book.id;
  }
  // A book of two short fragments with a SMIL and an XML file beside them.
  static cFakeDaisyOnlineServer::Book book(const std::string& id, const std::string& title = "Книга")
  {
    cFakeDaisyOnlineServer::Book out;
    out.id = id;
    out.title = title;
    out.description = "";
    out.fragmentSeconds = 1;
    return out;
  }

  // A client of the fake library, logged on as the default reader; null when that failed.
  DaisyOnlineClient* client()
  {
    if (!m_client) {
      m_client = std::make_unique<DaisyOnlineClient>(m_server->serviceUrl());
      EXPECT_TRUE(m_client->logOn("reader", "secret", true)) << "log-on to the fake library failed";
    }
    return m_client.get();
  }

  // In a menu that announces items[0] first: JoystickUp (the next item) until the last of
  // `items` was announced, then Play; what was heard (without signals) until `until`.
  Ids choose(const Ids& items, const std::string& until)
  {
    Ids said = heardTill(items.front(), true);
    for (size_t i = 1; i < items.size(); ++i) {
      tap(KBD_BIT_JOYSTICK_UP);
      const Ids step = heardTill(items[i], true);
      said.insert(said.end(), step.begin(), step.end());
    }
    tap(KBD_BIT_PLAY);
    const Ids rest = heardTill(until, true);
    said.insert(said.end(), rest.begin(), rest.end());
    return said;
  }

  // Streams of URLs go through the program's download cache, which writes the cache files of
  // the storage's layout; without it URLs are read straight from the server.
  void useDownloadCache() { streamingInstallServices(); }

  static dbInternetBookStorage* storage() { return dbInternetBookStorage::getInstance(); }
  // The storage's name of the fake library.
  std::string libref() const { return path_normalize(m_server->serviceUrl()); }
  int status(const std::string& contentId) const { return storage()->iBook_Status(libref(), contentId); }
  std::vector<InetBookShelfEntry> shelf() const
  {
    std::vector<InetBookShelfEntry> out;
    EXPECT_TRUE(storage()->iBook_GetAll(libref(), eInetBookLibrary, out));
    return out;
  }
  // Stores a book of the fake library with a shelve status, as an earlier session left it.
  void store(const std::string& contentId, int shelveStatus)
  {
    InetBookRecord record;
    record.libref = libref();
    record.contentId = contentId;
    record.guid = md5_hex(contentId);
    for (char& c : record.guid) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    record.author = "Stored";
    record.content = "#GUID={00000000-0000-0000-0000-000000000000}\n" + m_server->url("/books/" + contentId +
                                                                                       "/fragment1.mp3") + "\t#size=10\n";
    ASSERT_EQ(storage()->iBook_Append(record, eInetBookLibrary, shelveStatus, true), 1) << contentId;
    ASSERT_EQ(status(contentId), shelveStatus) << contentId;
  }

  cFakeHttpServer m_annotation;
  std::unique_ptr<cFakeDaisyOnlineServer> m_server;
  std::unique_ptr<DaisyOnlineClient> m_client;

private:
  BassNetHooks m_previousNetHooks;
  DownloadCacheHooks m_previousCacheHooks;
};

}  // namespace daisy_test
