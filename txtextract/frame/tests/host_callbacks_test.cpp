/*
 * Registers recording callbacks and checks what reaches them through the trampolines and through
 * cHostLongOperation. The callbacks write into one global record, which the fixture empties before
 * each test; afterwards it clears the registration, because both outlive a single test.
 */
#include "txtextract/frame/host_callbacks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct Calls {
  int starts = 0;
  std::vector<void*> stops;
  // Each entry is whether the handle matched (1 or 0), then position and maximum.
  std::vector<std::vector<unsigned>> progress;
  std::vector<int> breakKinds;
};

Calls g_calls;

void* start(void*)
{
  ++g_calls.starts;
  // The record's own address serves as the handle: not null, and the same after SetUp assigns a
  // new value.
  return &g_calls;
}
int progress(void* handle, unsigned position, unsigned maximum)
{
  g_calls.progress.push_back({static_cast<unsigned>(handle == &g_calls), position, maximum});
  // A value nobody receives, since the trampoline returns nothing.
  return 77;
}
void stop(void* handle) { g_calls.stops.push_back(handle); }
int breakCheck(int kind)
{
  g_calls.breakKinds.push_back(kind);
  // 5 rather than 1 shows that the host's answer is passed on unchanged.
  return kind == 2 ? 5 : 0;
}

class TxtExtractHost : public testing::Test {
protected:
  void SetUp() override { g_calls = Calls{}; }
  void TearDown() override { TxtExtractRegisterExeExports(nullptr, nullptr, nullptr, nullptr); }
};

}  // namespace

TEST_F(TxtExtractHost, WithoutCallbacksTheTrampolinesDoNothing)
{
  TxtExtractRegisterExeExports(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(HostLongOperationStart(), nullptr);
  HostLongOperationCb(nullptr, 1, 2);
  HostLongOperationStop(nullptr);
  EXPECT_EQ(HostCheckKeyboardBreak(2), 0);
  { const cHostLongOperation operation; }
  EXPECT_EQ(g_calls.starts, 0);
}

TEST_F(TxtExtractHost, RegisteredCallbacksReceiveEveryArgument)
{
  EXPECT_EQ(TxtExtractRegisterExeExports(&start, &progress, &stop, &breakCheck), reinterpret_cast<void*>(&start));
  void* handle = HostLongOperationStart();
  EXPECT_EQ(handle, &g_calls);
  HostLongOperationCb(handle, 3, 4);
  // A maximum of 0 marks the position as a percentage; the trampoline must pass both on without
  // converting them.
  HostLongOperationCb(handle, 50, 0);
  HostLongOperationStop(handle);
  EXPECT_EQ(HostCheckKeyboardBreak(2), 5);
  EXPECT_EQ(HostCheckKeyboardBreak(3), 0);
  EXPECT_EQ(g_calls.starts, 1);
  EXPECT_EQ(g_calls.progress, (std::vector<std::vector<unsigned>>{{1, 3, 4}, {1, 50, 0}}));
  EXPECT_EQ(g_calls.stops, std::vector<void*>{&g_calls});
  EXPECT_EQ(g_calls.breakKinds, (std::vector<int>{2, 3}));
}

TEST_F(TxtExtractHost, ALaterRegistrationReplacesTheEarlierOne)
{
  TxtExtractRegisterExeExports(&start, &progress, &stop, &breakCheck);
  // Null replaces a callback too; the earlier start must not survive.
  TxtExtractRegisterExeExports(nullptr, &progress, nullptr, nullptr);
  EXPECT_EQ(HostLongOperationStart(), nullptr);
  HostLongOperationCb(nullptr, 1, 1);
  EXPECT_EQ(HostCheckKeyboardBreak(2), 0);
  EXPECT_EQ(g_calls.starts, 0);
  EXPECT_EQ(g_calls.progress.size(), 1u);
}

TEST_F(TxtExtractHost, AnOperationStopsExactlyOnceOnEveryWayOut)
{
  TxtExtractRegisterExeExports(&start, &progress, &stop, &breakCheck);
  {
    const cHostLongOperation operation;
    operation.progress(1, 2);
  }
  // The second operation ends by stack unwinding, and its stop must still arrive.
  EXPECT_THROW(
      {
        const cHostLongOperation operation;
        throw std::runtime_error("failed");
      },
      std::runtime_error);
  EXPECT_EQ(g_calls.starts, 2);
  EXPECT_EQ(g_calls.stops, (std::vector<void*>{&g_calls, &g_calls}));
  EXPECT_EQ(g_calls.progress, (std::vector<std::vector<unsigned>>{{1, 1, 2}}));
}
