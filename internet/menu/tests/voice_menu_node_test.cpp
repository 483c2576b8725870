// The internet menu node: its child list's bounds, the deletion of a whole subtree with each
// node's temp file, the trace line's length rule, what a node's transfer does with pending keys,
// and what execute says.
#include "app/keyboard/kbd.h"
#include "app/text/cp1251_convert.h"
#include "internet/menu/VoiceMenuNode.h"
#include "internet/webclient/web_config.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/tone_wav.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A node that reports its deletion, so that a test sees the order and the count.
class cCountedNode : public VoiceMenuNode {
public:
  cCountedNode(const std::string& title, std::vector<std::string>& deleted)
      : VoiceMenuNode(title), m_deleted(deleted)
  {
  }
  ~cCountedNode() override { m_deleted.push_back(m_title); }

private:
  std::vector<std::string>& m_deleted;
};

std::vector<std::string> titles(const VoiceMenuNode& node)
{
  std::vector<std::string> out;
  for (int i = 0; i < node.childCount(); ++i) out.push_back(node.child(i)->title());
  return out;
}

TEST(VoiceMenuNode, ChildListBoundsAndRemoval)
{
  std::vector<std::string> deleted;
  VoiceMenuNode root("root");
  root.addChild(nullptr);
  EXPECT_EQ(root.childCount(), 0);
  for (const char* title : {"a", "b", "c"}) root.addChild(new cCountedNode(title, deleted));
  ASSERT_EQ(root.childCount(), 3);
  EXPECT_EQ(root.child(-1), nullptr);
  EXPECT_EQ(root.child(3), nullptr);
  EXPECT_EQ(root.child(0)->parent(), &root);
  EXPECT_EQ(root.parent(), nullptr);

  root.removeChildAt(3);
  EXPECT_EQ(titles(root), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(deleted.empty());

  root.removeChildAt(1);
  EXPECT_EQ(titles(root), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(deleted, (std::vector<std::string>{"b"}));

  root.deleteChildren();
  EXPECT_EQ(root.childCount(), 0);
  EXPECT_EQ(deleted, (std::vector<std::string>{"b", "a", "c"}));
}

TEST(VoiceMenuNode, DeletingASubtreeDeletesEveryNodesTempFile)
{
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/RUNTIME");
  std::vector<std::string> deleted;
  auto* top = new cCountedNode("top", deleted);
  auto* middle = new cCountedNode("middle", deleted);
  // Separators and a colon in a title must not lead the file elsewhere.
  auto* leaf = new cCountedNode("../a/b:c", deleted);
  auto* untouched = new cCountedNode("no file", deleted);
  top->addChild(middle);
  middle->addChild(leaf);
  top->addChild(untouched);

  std::vector<std::string> files;
  for (VoiceMenuNode* node : {static_cast<VoiceMenuNode*>(top), static_cast<VoiceMenuNode*>(middle),
                              static_cast<VoiceMenuNode*>(leaf)}) {
    const std::string device = wstring_to_utf8(node->tempPath());
    ASSERT_EQ(device.rfind("/Internal Card/RUNTIME/", 0), 0u) << device;
    ASSERT_EQ(device.find('/', 23), std::string::npos) << device;
    const std::string host = root.hostPath(device);
    std::ofstream(host) << "fetched";
    ASSERT_TRUE(std::filesystem::exists(host));
    files.push_back(host);
  }
  EXPECT_EQ(wstring_to_utf8(top->tempPath()), "/Internal Card/RUNTIME/top.tmp");

  delete top;
  for (const std::string& file : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  // Each node goes before its children, the children in list order.
  EXPECT_EQ(deleted, (std::vector<std::string>{"top", "middle", "../a/b:c", "no file"}));
}

TEST(RetailMsgLog, LinesOf128CharactersOrMoreBecomeTheWarning)
{
  const std::wstring warning = L"TOO LONG MESSAGE FOR RETAILMSG(NKDbgPrintfW)!\r\n";
  // "[DEBUG] T: " and the line end take 12 characters; Cyrillic counts one character a letter.
  const std::string letter = utf8_to_cp1251_str("ж");
  struct sCase {
    size_t letters;
    bool written;
  };
  for (const sCase& c : {sCase{0, true}, sCase{114, true}, sCase{115, false}, sCase{400, false}}) {
    std::string text;
    for (size_t i = 0; i < c.letters; ++i) text += letter;
    const std::wstring line = retailMsgLine("T", "DEBUG", text);
    if (c.written) {
      EXPECT_EQ(line, L"[DEBUG] T: " + cp1251_to_wstring(text) + L"\n\r\n") << c.letters;
    } else {
      EXPECT_EQ(line, warning) << c.letters;
    }
  }
}

TEST(SanitizeLabel, ControlCharactersQuotesAndNoBreakSpacesBecomeBlanks)
{
  EXPECT_EQ(sanitizeLabel("a\tb\nc\"d\xA0" "e\rf"), "a b c d e\rf");
}

class cNodeTransfer : public ::testing::Test {
protected:
  cNodeTransfer()
  {
    kbd_init();
    m_root.makeDir("/Internal Card/RUNTIME/LOGS");
    WebClientSetConfig("", "/Internal Card/RUNTIME/LOGS", "", 302, 1, 4901);
    // Slow enough that the progress and data checks run many times during the transfer.
    m_server.serve("/feed", std::string(16 * 1024, 'x'), "text/plain");
    m_server.throttle("/feed", 32 * 1024);
  }
  ~cNodeTransfer() override
  {
    kbd_init();
    WebClientSetConfig("", "", "", 0, 0, 0);
  }

  // One GET of the feed on the node's own context; true when it completed.
  bool fetch(VoiceMenuNode& node)
  {
    node.m_webContext.pageUrl = m_server.url("/feed");
    if (!GetWebPageExCurlInit(node.m_webContext, eWebCookiesMemory)) return false;
    WebPageRequest request;
    request.PageUrl = node.m_webContext.pageUrl;
    WebPageResponse response;
    return GetWebPageEx(node.m_webContext, request, false, response, 30);
  }

  cTempDeviceRoot m_root;
  cFakeHttpServer m_server;
};

TEST_F(cNodeTransfer, DownIsTakenAndLostPlayStaysStopEnds)
{
  ASSERT_TRUE(m_server.running());
  VoiceMenuNode node("feed");

  kbd_replace_pending_key(eScanJoystickDown);
  EXPECT_TRUE(fetch(node));
  EXPECT_EQ(kbd_pending_key(), 0);

  for (int kept : {eScanPlay, eScanJoystickRight, eScanJoystickLeft}) {
    kbd_replace_pending_key(kept);
    EXPECT_TRUE(fetch(node)) << kept;
    EXPECT_EQ(kbd_pending_key(), kept);
  }

  kbd_replace_pending_key(eScanStop);
  EXPECT_FALSE(fetch(node));
  EXPECT_EQ(node.m_webContext.cancelled, 1);
}

class cNodeSpeech : public spoken_test::cSpokenTest {};

TEST_F(cNodeSpeech, ExecuteSpeaksTheTitleOrPlaysTheLabelInstead)
{
  VoiceMenuNode plain(utf8_to_cp1251_str("Книга"));
  plain.execute();
  EXPECT_EQ(heard(), (spoken_test::Ids{"text:Книга"}));

  m_root.makeDir("/Internal Card/RUNTIME");
  const std::string label = "/Internal Card/RUNTIME/label.wav";
  {
    std::ofstream out(m_root.hostPath(label), std::ios::binary);
    out << toneWav(22050, 1, 1);
  }
  VoiceMenuNode labelled(utf8_to_cp1251_str("Книга"), label);
  labelled.execute();
  const spoken_test::Ids heardNow = heard();
  ASSERT_EQ(heardNow.size(), 1u);
  EXPECT_EQ(heardNow[0], "file");
}

}  // namespace
