// The calls lent to txtextract: the method read at start, progress percentages, stopping,
// and which pending keys cancel which kind of operation.
#include "app/longop/longop.h"

#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

// The framework builds a new fixture, and with it a new device root, for each test.
class LongOperation : public testing::Test {
protected:
  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  cTempDeviceRoot m_root;
};

TEST_F(LongOperation, MethodIsBroughtIntoRange)
{
  // Values above the range do not wrap by remainder: 5 gives 0, where 5 % 3 would give 2. A
  // negative value gives 2.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {3, 0}, {-1, 2}};
  for (const auto& [stored, method] : cases) {
    settings().setInt("long_oper_method", stored, true);
    // The method is read only at the start, so each row needs an operation of its own.
    void* handle = LongOperationStart(nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(long_operation_method(handle), method) << stored;
    LongOperationStop(handle);
  }
}

TEST_F(LongOperation, ProgressBecomesAPercentage)
{
  settings().setInt("long_oper_method", 0, true);
  struct Case {
    unsigned position;
    unsigned maximum;
    int percent;
  };
  // With maximum 0 the position 50 is already the percentage. 250 of 200 shows that values above
  // 100 pass through. Neighbouring rows differ in percentage, so each one gets past the check for
  // an unchanged value.
  const Case cases[] = {{50, 0, 50}, {0, 100, 0}, {3, 4, 75}, {250, 200, 125}, {100, 100, 100}};
  void* handle = LongOperationStart(nullptr);
  for (const Case& c : cases) {
    LongOperationCb(handle, c.position, c.maximum);
    EXPECT_EQ(long_operation_percent(handle), c.percent) << c.position << "/" << c.maximum;
  }
  // Repeats the last row, so the call takes the early return and the stored 100 must survive it.
  LongOperationCb(handle, 100, 100);
  EXPECT_EQ(long_operation_percent(handle), 100);
  LongOperationStop(handle);
}

TEST_F(LongOperation, NullHandleIsIgnored)
{
  EXPECT_EQ(LongOperationCb(nullptr, 5, 10), 0);
  LongOperationStop(nullptr);
}

TEST(CheckKeyboardBreak, PendingKeyCancelsByKindAndStaysPending)
{
  struct Case {
    int kind;
    int key;
    int result;
  };
  // Play separates kind 3 from kind 2, kinds 0 and 5 ignore even the stop keys, and 1, 4 and 7
  // stand for the kinds without extra keys.
  const Case cases[] = {
      {2, eScanPlay, 0},          {2, eScanStop, 1},           {2, eScanForceStop, 1},
      {2, eScanJoystickLeft, 1},  {2, eScanJoystickRight, 1},  {2, eScanJoystickUp, 0},
      {3, eScanPlay, 1},          {3, eScanJoystickRight, 1},  {3, eScanSleep, 0},
      {0, eScanStop, 0},          {5, eScanStop, 0},           {5, eScanForceStop, 0},
      {1, eScanStop, 1},          {1, eScanForceStop, 1},      {1, eScanJoystickRight, 0},
      {4, eScanPlay, 0},          {7, eScanStop, 1},           {2, eScanNone, 0},
  };
  for (const Case& c : cases) {
    kbd_replace_pending_key(c.key);
    EXPECT_EQ(CheckKeyboardBreak(c.kind), c.result) << "kind " << c.kind << " key " << c.key;
    // The check must only look at the key, since whoever handles it afterwards still has to find
    // it.
    EXPECT_EQ(kbd_pending_key(), c.key) << "kind " << c.kind << " key " << c.key;
  }
  kbd_take_pending_key();
}

}  // namespace
