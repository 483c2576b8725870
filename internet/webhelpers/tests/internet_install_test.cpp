// The services installed for lower subsystems reach the helpers with their callers' forms:
// the update's page and size (0 for no length), the book storage's quiet download and the
// spoken messages' URL streams.
#include "internet/webhelpers/internet_install.h"
#include "internet/webhelpers/tests/webhelpers_fixture.h"

#include "app/update/update_hooks.h"
#include "sound/messages/message_file.h"
#include "storage/inetbooks/inetbook_hooks.h"
#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace webhelpers_test;

namespace {

class cInternetInstallTest : public cWebHelpersTest {
protected:
  ~cInternetInstallTest() override
  {
    update_web_hooks().install({});
    inetbook_hooks().install({});
    message_url_hooks().install({});
  }
};

TEST_F(cInternetInstallTest, LowerSubsystemsReachTheHelpers)
{
  internetInstallServices();
  cFakeHttpServer server;
  server.serve("/updates.xml", "<updates/>", "text/xml");
  server.serveWithoutLength("/package.cab", "cab", cFakeHttpServer::eLengthChunked);
  server.serve("/title.mp3", std::string(3000, 't'), "audio/mpeg");

  const UpdateWebHooks update = update_web_hooks().get();
  ASSERT_TRUE(update.getWebPageDefault && update.getHttpFileSize32);
  long status = 0;
  EXPECT_EQ(update.getWebPageDefault(server.url("/updates.xml"), &status), "<updates/>");
  EXPECT_EQ(status, 200);
  uint32_t size = 77;
  EXPECT_EQ(update.getHttpFileSize32(server.url("/updates.xml"), &size), 1);
  EXPECT_EQ(size, 10u);
  // No length announced: 0, which the update takes as "no size".
  size = 77;
  EXPECT_EQ(update.getHttpFileSize32(server.url("/package.cab"), &size), 1);
  EXPECT_EQ(size, 0u);

  const InetBookHooks books = inetbook_hooks().get();
  ASSERT_TRUE(books.getWebFile);
  EXPECT_EQ(books.getWebFile(server.url("/title.mp3"), "/Internal Card/RUNTIME/title.mp3"), 1);
  EXPECT_EQ(std::filesystem::file_size(m_root.hostPath("/Internal Card/RUNTIME/title.mp3")), 3000u);

  const MessageUrlHooks messages = message_url_hooks().get();
  ASSERT_TRUE(messages.openUrlStream);
  EXPECT_EQ(messages.openUrlStream(server.url("/updates.xml").c_str(), BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(said(), Ids{});
}

}  // namespace
