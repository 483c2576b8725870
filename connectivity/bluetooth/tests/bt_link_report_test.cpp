// A headset that goes away while its link is wished: the worker pages it again once per slice
// after each failure, the first failed reconnect is reported once and said, the headset's
// return after that too; a new wish or a connect of the caller's own leaves nothing to say.
#include "connectivity/bluetooth/tests/bt_controller_fixture.h"

#include <gtest/gtest.h>

namespace bt_test {
namespace {

const BtDeviceRecord kGoneHeadset = device(0xA1, "Headset");
constexpr uint8_t kOutOfReachStatus = 0x04;

class BtLinkReportTest : public cBtControllerTest {
protected:
  BtLinkReportTest() { known({"COULD_NOT_CONNECT_LAST_BT", "BTDEV_CONNECTED"}); }

  // Every page to the headset fails from now on.
  void outOfReach()
  {
    sBtModuleScript script;
    script.connectStatus = kOutOfReachStatus;
    module().setScript(script);
  }

  // The headset is switched off: its link ends and every page to it fails.
  void headsetOff()
  {
    outOfReach();
    module().send(disconnectionComplete());
    module().send(connections(0));
  }

  // A link to the headset, out of reach, is wished; the worker has paged it once.
  void wishUnreachable()
  {
    outOfReach();
    ASSERT_TRUE(m_controller.StartWorker());
    m_controller.audioBtConnectTo(kGoneHeadset);
    ASSERT_TRUE(pagedAgain(1));
  }

  void headsetOn() { module().setScript(sBtModuleScript()); }

  size_t connects()
  {
    const std::vector<std::string> requests = module().requests();
    return size_t(std::count(requests.begin(), requests.end(), "connect A1"));
  }

  // Waits until the worker has paged the headset `more` times after now.
  bool pagedAgain(size_t more)
  {
    const size_t target = connects() + more;
    return waitFor([&] { return connects() >= target; });
  }

  // Says the pending report, waiting for one to come; what was heard of it.
  Ids sayNextReport()
  {
    const size_t before = heardSoFar().size();
    waitFor([&] {
      bt_say_link_report(m_controller);
      return heardSoFar().size() > before;
    });
    return Ids(m_heard.begin() + long(before), m_heard.end());
  }
};

TEST_F(BtLinkReportTest, SaysOnceThatTheLostHeadsetCouldNotBeConnectedAndThatItIsBack)
{
  linkTo(kGoneHeadset);
  EXPECT_EQ(m_controller.takeLinkReport(), eBtLinkReportNone);

  headsetOff();
  EXPECT_EQ(sayNextReport(), Ids{"COULD_NOT_CONNECT_LAST_BT"});
  // Later pages fail as well, and are not said again.
  ASSERT_TRUE(pagedAgain(3));
  bt_say_link_report(m_controller);
  EXPECT_EQ(heardCount("COULD_NOT_CONNECT_LAST_BT"), 1u);
  EXPECT_NE(m_controller.state(), eStConnected);

  headsetOn();
  EXPECT_EQ(sayNextReport(), Ids{"BTDEV_CONNECTED"});
  EXPECT_EQ(m_controller.state(), eStConnected);
  EXPECT_TRUE(m_board.muted);
}

TEST_F(BtLinkReportTest, RetriesAFailingPageOncePerSlice)
{
  // The module fails each page at once, so only the worker's slice spaces the attempts.
  constexpr uint32_t kSliceMs = 100;
  constexpr uint32_t kSpanMs = 3000;
  ASSERT_NO_FATAL_FAILURE(wishUnreachable());

  const uint32_t start = GetTickCount();
  const size_t before = connects();
  ASSERT_TRUE(waitFor([&] { return GetTickCount() - start >= kSpanMs && connects() >= before + 2; }));
  const size_t pages = connects() - before;
  const uint32_t span = GetTickCount() - start;
  EXPECT_LE(pages, span / kSliceMs + 2) << "in " << span << " ms";
}

TEST_F(BtLinkReportTest, AFirstConnectThatFailsIsLeftToItsCaller)
{
  ASSERT_NO_FATAL_FAILURE(wishUnreachable());
  ASSERT_TRUE(pagedAgain(2));
  EXPECT_EQ(m_controller.takeLinkReport(), eBtLinkReportNone);
}

TEST_F(BtLinkReportTest, ALinkThatTheFirstReconnectBringsBackIsNotReported)
{
  linkTo(kGoneHeadset);
  module().send(disconnectionComplete());
  module().send(connections(0));
  ASSERT_TRUE(pagedAgain(1));
  ASSERT_TRUE(waitFor([&] { return m_controller.state() == eStConnected; }));
  EXPECT_EQ(m_controller.takeLinkReport(), eBtLinkReportNone);
}

TEST_F(BtLinkReportTest, ANewWishDropsAPendingReport)
{
  linkTo(kGoneHeadset);
  headsetOff();
  ASSERT_TRUE(waitFor([&] { return m_probe.linkReport() == eBtLinkReportLost; }));
  m_controller.audioBtOff();
  EXPECT_EQ(m_controller.takeLinkReport(), eBtLinkReportNone);
}

TEST_F(BtLinkReportTest, AConnectOfTheCallersOwnLeavesNothingToSay)
{
  linkTo(kGoneHeadset);
  headsetOff();
  ASSERT_TRUE(waitFor([&] { return m_probe.linkReport() == eBtLinkReportLost; }));
  headsetOn();
  // The key's reconnect waits for the worker, whose notes of the loss and the return it drops.
  ASSERT_TRUE(bt_do_connect(m_controller, kGoneHeadset, 0, kLinkLimitMs));
  EXPECT_EQ(m_controller.takeLinkReport(), eBtLinkReportNone);
}

}  // namespace
}  // namespace bt_test
