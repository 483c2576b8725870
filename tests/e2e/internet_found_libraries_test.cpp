// Online libraries as public servers write them, through the real program: an OPDS 1.x
// catalogue whose sections are linked as "subsection" (or by an OPDS sort relation) beside an
// alternate link to their entry, with feed-level self, start, search and facet links, lists its
// sections and reaches its books, whose accented Latin titles are said with their base
// letters; a DAISY Online book whose audio label the library does not give is said by its text
// label, beside a book whose label plays.
#include "tests/e2e/daisy_library_steps.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakeDaisyOnlineServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace found_libraries {

using namespace internet_steps;

const char kFoundLibrariesOpml[] = "application/vnd.quorvane.kvra.libraries_opml";

// The program and the fake catalogue; what it said and logged is shown when a case failed.
class FoundLibraries : public ::testing::Test {
protected:
  FoundLibraries() { vocamor.setTimeScale(10); }
  void TearDown() override
  {
    if (!HasFailure()) return;
    if (!vocamor.waitExit(1)) vocamor.powerLoss();
    std::fprintf(stderr, "%s\n", vocamor.logText().c_str());
    for (const std::string& line : vocamor.transcript.allLines()) std::fprintf(stderr, "said: %s\n", line.c_str());
  }

  cVocamorProcess vocamor;
  sCatalogue catalogue{vocamor};
};

}  // namespace found_libraries

using found_libraries::FoundLibraries;

TEST_F(FoundLibraries, AnOpdsCatalogueAsPublicServersWriteItListsItsSectionsAndReachesItsBooks)
{
  using namespace found_libraries;
  using Section = cFakeCatalogService::RealSection;
  cFakeCatalogService& service = catalogue.service;
  const std::string base = service.catalogBase();
  service.serveOpdsFeed("/opds/", {{{"Онлайн библиотеки", {}, {{kFoundLibrariesOpml, "/libraries.opml", ""}}}}});
  service.serveLibraries("/libraries.opml", {{"Городская", base + "/lib/opds/", "OPDS"}});
  service.serveRealOpdsPage("/lib/opds/",
                            {Section{"Новинки", "/lib/opds/new", "http://opds-spec.org/sort/new"},
                             Section{"Жанры", "/lib/opds/genres"}},
                            {}, "/lib/opds/page2");
  service.serveRealOpdsPage("/lib/opds/page2", {Section{"Авторы", "/lib/opds/authors"}}, {});
  service.serveRealOpdsPage("/lib/opds/genres", {},
                            {{"Mãe de utente é Raríssimas", {"José Saramago"}, "b1"}, {"Дубровский", {"Пушкин"}, "b2"}});
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));

  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "text Онлайн библиотеки элемент 1 из 2"));
  // Both pages of the library's first level, the alternate links of its entries passed over;
  // then a section's books, one entry each from its FB2 acquisition link, the Latin title with
  // its base letters; Play on a book says it.
  const std::pair<const char*, const char*> steps[] = {
      {"right", "Городская элемент 1 из 1"},
      {"right", "Новинки элемент 1 из 3"},
      {"down", "Жанры элемент 2 из 3"},
      {"down", "Авторы элемент 3 из 3"},
      {"up", "Жанры элемент 2 из 3"},
      {"right", "Jose Saramago. Mae de utente e Rarissimas элемент 1 из 2"},
      {"down", "Пушкин. Дубровский элемент 2 из 2"},
      {"play", "Пушкин. Дубровский"},
  };
  for (const auto& [key, text] : steps) ASSERT_TRUE(keyThenSays(vocamor, key, text)) << key;
  EXPECT_EQ(service.pageRequests("/lib/opds/page2"), 1u);
  EXPECT_EQ(service.pageRequests("/lib/opds/genres"), 1u);
  // Nothing the entries' other links name was fetched.
  EXPECT_EQ(service.pageRequests("/opds/entry/section2"), 0u);
  EXPECT_EQ(service.pageRequests("/get/b2.fb2.zip"), 0u);
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));
}

TEST_F(FoundLibraries, ADaisyOnlineBookWhoseAudioLabelIsNotGivenIsSaidByItsTextLabel)
{
  using namespace found_libraries;
  cFakeDaisyOnlineServer daisy(vocamor.root.makeDir("/daisy-server"), catalogue.ca);
  ASSERT_TRUE(daisy.start());
  cFakeDaisyOnlineServer::Book labelled;
  labelled.id = "kd";
  labelled.title = "Капитанская дочка";
  labelled.fragments = 1;
  labelled.fragmentSeconds = 1;
  labelled.audioTitle = true;
  ASSERT_TRUE(daisy.addBook(labelled));
  cFakeDaisyOnlineServer::Book unlabelled = labelled;
  unlabelled.id = "md";
  unlabelled.title = "Mãe de utente";
  unlabelled.audioTitleStatus = 404;
  ASSERT_TRUE(daisy.addBook(unlabelled));

  const char kLibraryTitle[] = "Говорящая библиотека";
  catalogue.service.serveOpdsFeed("/opds/", {{{"Онлайн библиотеки", {}, {{kFoundLibrariesOpml, "/libraries.opml", ""}}}}});
  catalogue.service.serveLibraries("/libraries.opml", {{kLibraryTitle, daisy.serviceUrl(), "DaisyOnline"}});
  // A first run lays the database; the log-on is stored while nothing runs.
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}, "MSGID_MODE_BOOKS"));
  vocamor.powerLoss();
  ASSERT_TRUE(daisy_library_steps::storeLibraryLogOn(vocamor, daisy.serviceUrl(), kLibraryTitle, "secret"));
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(vocamor, catalogue));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(says(vocamor, "text Онлайн библиотеки элемент 1 из"));
  ASSERT_TRUE(keyThenSays(vocamor, "right", std::string(kLibraryTitle) + " элемент 1 из 1"));
  ASSERT_TRUE(keyThenSays(vocamor, "right", "Голосовой поиск книг элемент 1 из 3"));
  ASSERT_TRUE(keyThenSays(vocamor, "up", "Новые поступления элемент 3 из 3"));

  // The first book's label plays from its fetched copy; the second's is refused by the
  // library, and its title is said in its place, with the base letters of its Latin title.
  ASSERT_TRUE(vocamor.tap("right"));
  ASSERT_NE(vocamor.spoken("file /Internal Card/RUNTIME/TMP/dolabel", kLong), "");
  ASSERT_TRUE(keyThenSays(vocamor, "down", "Mae de utente элемент 2 из 2"));
  EXPECT_EQ(daisy.http()->count("GET", "/books/md/title.mp3"), 1u);
  // Back on the first book its label plays again from the copy, without a new request.
  ASSERT_TRUE(vocamor.tap("down"));
  ASSERT_NE(vocamor.spoken("file /Internal Card/RUNTIME/TMP/dolabel", kLong), "");
  EXPECT_EQ(daisy.http()->count("GET", "/books/kd/title.mp3"), 1u);
  ASSERT_TRUE(keyThenSays(vocamor, "down", "Mae de utente элемент 2 из 2"));
  EXPECT_EQ(daisy.http()->count("GET", "/books/md/title.mp3"), 1u);
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(says(vocamor, "MSGID_STOP"));
}
