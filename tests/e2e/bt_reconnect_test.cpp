// A linked headset that is switched off: the program pages it again no faster than the module's
// page time lets a page fail, says once that the last device could not be connected and says
// that it is connected when it comes back; the reconnect key, while the headset stays off,
// ends with the error said and Bluetooth off.
#include "tests/e2e/bluetooth_steps.h"
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace {

// The simulated module's page time: a page to a device out of reach fails when it has run out.
constexpr unsigned kPageMs = 5120;
constexpr const char kCouldNotConnect[] = "MSGID_COULD_NOT_CONNECT_LAST_BT";

// The module's count of connect requests in a "bt status" answer; none when it has none.
std::optional<unsigned> connectsIn(const std::string& status)
{
  const std::string key = " connects=";
  const size_t at = status.find(key);
  if (at == std::string::npos) return std::nullopt;
  try {
    return unsigned(std::stoul(status.substr(at + key.size())));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

class BtReconnect : public ::testing::Test {
protected:
  // Standby with the headset linked.
  void SetUp() override
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl());
    ASSERT_NO_FATAL_FAILURE(bt_steps::headsetOn(m_vocamor));
    ASSERT_NO_FATAL_FAILURE(bt_steps::pairFromLabel(m_vocamor));
  }

  void headsetOff()
  {
    ASSERT_EQ(m_vocamor.control.command("bt device remove " + bt_steps::kHeadset), "OK");
  }

  size_t heardCount(const std::string& item) const
  {
    const std::vector<std::string> lines = m_vocamor.transcript.allLines();
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(item + " ", 0) == 0; }));
  }

  cVocamorProcess m_vocamor;
};

TEST_F(BtReconnect, ASwitchedOffHeadsetIsPagedAtThePageTimesPaceAndItsFailureIsSaidOnce)
{
  constexpr unsigned kSpanMs = 30000;
  ASSERT_NO_FATAL_FAILURE(headsetOff());
  const std::optional<std::time_t> since = m_vocamor.boardSeconds();
  const std::optional<unsigned> before = connectsIn(m_vocamor.control.command("bt status"));
  ASSERT_TRUE(since && before);
  ASSERT_NE(m_vocamor.spoken(kCouldNotConnect), "");

  ASSERT_NO_FATAL_FAILURE(e2e_steps::waitProgramTime(m_vocamor, *since, kSpanMs));
  const std::string status = m_vocamor.control.command("bt status");
  const std::optional<std::time_t> now = m_vocamor.boardSeconds();
  const std::optional<unsigned> after = connectsIn(status);
  ASSERT_TRUE(now && after) << status;
  // The board's clock tells whole seconds: the span is less than one more than it shows.
  const auto spanMs = unsigned(*now - *since + 1) * 1000;
  const unsigned pages = *after - *before;
  RecordProperty("pages", int(pages));
  RecordProperty("span_ms", int(spanMs));
  EXPECT_LE(pages, spanMs / kPageMs + 1) << status << " in " << spanMs << " ms";
  EXPECT_GE(pages, 2u) << "the headset was not paged again: " << status;
  EXPECT_NE(status.find("link=none"), std::string::npos) << status;
  EXPECT_EQ(heardCount(kCouldNotConnect), 1u);

  ASSERT_NO_FATAL_FAILURE(bt_steps::headsetOn(m_vocamor));
  EXPECT_NE(m_vocamor.spoken("MSGID_BTDEV_CONNECTED", e2e_steps::kLong), "");
  const std::string back = bt_steps::waitModule(m_vocamor, bt_steps::kLinked);
  EXPECT_NE(back.find(bt_steps::kLinked), std::string::npos) << back;
}

TEST_F(BtReconnect, TheReconnectKeyWhileTheHeadsetStaysOffEndsWithTheErrorSaid)
{
  ASSERT_NO_FATAL_FAILURE(headsetOff());
  ASSERT_NE(m_vocamor.spoken(kCouldNotConnect), "");
  // The key waits two minutes of the program's time for the headset.
  ASSERT_TRUE(m_vocamor.changeTimeScale(16));
  ASSERT_TRUE(m_vocamor.tap("function+up"));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_BT_PAIRING", "text Наушники"}));
  EXPECT_NE(m_vocamor.spoken("MSGID_ERROR ", e2e_steps::kLong), "");
  const std::string off = bt_steps::waitModule(m_vocamor, "power=off");
  EXPECT_NE(off.find("power=off stack=off link=none"), std::string::npos) << off;
  // The key's attempt said how it ended; the pages it waited for are not told again.
  EXPECT_EQ(heardCount(kCouldNotConnect), 1u);
}

}  // namespace
