// The audio labels of DAISY Online entries: fetched once into a temporary file that the menu
// plays, and when the library does not give one (an HTTP error, no server, no web address)
// nothing to play, so that the entry's text label is said instead of nothing.
#include "online/daisyonline/tests/daisy_node_fixture.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"

#include "online/daisyonline/DaisyOnlineChoiceNode.h"
#include "online/daisyonline/DaisyOnlineContentNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace daisy_test {
namespace {

using DaisyAudioLabel = cDaisyNodeTest;

TEST_F(DaisyAudioLabel, ALabelIsFetchedOnceAndOneTheLibraryDoesNotGiveLeavesTheTextLabel)
{
  cFakeDaisyOnlineServer::Book given = book("given", "Given");
  given.audioTitle = true;
  ASSERT_NO_FATAL_FAILURE(addBook(given));
  cFakeDaisyOnlineServer::Book missing = book("missing", "Missing");
  missing.audioTitle = true;
  missing.audioTitleStatus = 404;
  ASSERT_NO_FATAL_FAILURE(addBook(missing));
  const std::string givenPath = "/books/given/title.mp3";
  const std::string missingPath = "/books/missing/title.mp3";

  struct sCase {
    const char* name;
    std::string uri;
    bool playable;
  };
  const sCase cases[] = {
      {"given", m_server->url(givenPath), true},
      {"HTTP error", m_server->url(missingPath), false},
      {"no server", "http://127.0.0.1:1/label.mp3", false},
      {"no web address", "/Internal Card/RUNTIME/books2.db", false},
      {"none", "", false},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = m_server->http()->count("GET", c.name == std::string("given") ? givenPath : missingPath);
    auto content = std::make_unique<DaisyOnlineContentNode>("t", c.uri, TextTriple{"id", "t", c.uri}, client());
    auto choice = std::make_unique<DaisyOnlineChoiceNode>("t", c.uri, "q", "v", client());
    for (VoiceMenuNode* node : {static_cast<VoiceMenuNode*>(content.get()), static_cast<VoiceMenuNode*>(choice.get())}) {
      const std::string label = node->spokenLabel();
      EXPECT_EQ(label.empty(), !c.playable) << label;
      // Asked again, the entry keeps its answer without a new request.
      EXPECT_EQ(node->spokenLabel(), label);
      if (!c.playable) continue;
      EXPECT_EQ(label.rfind("/Internal Card/RUNTIME/TMP/", 0), 0u) << label;
      EXPECT_GT(std::filesystem::file_size(m_root.hostPath(label)), 0u);
    }
    EXPECT_EQ(content->audioLabelUri(), c.uri);
    EXPECT_EQ(choice->audioLabelUri(), c.uri);
    if (c.uri.find("127.0.0.1:1/") == std::string::npos && !c.uri.empty() && c.uri[0] != '/') {
      EXPECT_EQ(m_server->http()->count("GET", c.name == std::string("given") ? givenPath : missingPath), before + 2);
    }
    // The copies go with their entries.
    const std::string copy = content->spokenLabel();
    content.reset();
    choice.reset();
    if (!copy.empty()) {
      EXPECT_FALSE(std::filesystem::exists(m_root.hostPath(copy)));
    }
  }
  const std::filesystem::path tmp = m_root.hostPath("/Internal Card/RUNTIME/TMP");
  if (std::filesystem::exists(tmp)) {
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
  EXPECT_EQ(said(), Ids{});
}

TEST_F(DaisyAudioLabel, AKeyPressedMeanwhileEndsTheFetchStaysForTheMenuAndTheNextVisitFetchesAgain)
{
  cFakeDaisyOnlineServer::Book slow = book("slow", "Slow");
  slow.audioTitle = true;
  ASSERT_NO_FATAL_FAILURE(addBook(slow));
  const std::string path = "/books/slow/title.mp3";
  // The label takes a few seconds to come.
  m_server->http()->throttle(path, 4000);
  DaisyOnlineContentNode node("t", m_server->url(path), TextTriple{"slow", "t", m_server->url(path)}, client());
  kbd_replace_pending_key(eScanJoystickDown);
  EXPECT_EQ(node.spokenLabel(), "");
  EXPECT_EQ(kbd_pending_key(), eScanJoystickDown);
  kbd_take_pending_key();
  // The broken fetch may have ended before or after its request reached the server.
  const size_t before = m_server->http()->count("GET", path);
  const std::string label = node.spokenLabel();
  ASSERT_FALSE(label.empty());
  EXPECT_GT(std::filesystem::file_size(m_root.hostPath(label)), 0u);
  EXPECT_EQ(m_server->http()->count("GET", path), before + 1);
}

}  // namespace
}  // namespace daisy_test
