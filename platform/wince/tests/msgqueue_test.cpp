/*
 * Tests message queues whose read and write ends are separate handles, joined by a shared name.
 * Small helpers turn messages into strings and default to a zero timeout, so a full or empty queue
 * fails at once with ERROR_TIMEOUT unless a test asks to wait. A queue opened without
 * MSGQUEUE_ALLOW_BROKEN needs both ends: once the partner is missing, reads of an empty queue and
 * writes fail. Tests that block do so on a second thread or with a bounded wait.
 */
#include "platform/wince/tests/wince_test_threads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The defaults give a strict queue with no limit on the number of messages and at most 16 bytes in
// each one.
MSGQUEUEOPTIONS options(BOOL reader, DWORD maxMessages = 0, DWORD maxMessage = 16, DWORD flags = 0)
{
  return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), flags, maxMessages, maxMessage, reader};
}

HANDLE openEnd(const wchar_t* name, BOOL reader, DWORD maxMessages = 0)
{
  MSGQUEUEOPTIONS opts = options(reader, maxMessages);
  return CreateMsgQueue(name, &opts);
}

BOOL write(HANDLE queue, const std::string& text, DWORD timeout = 0, DWORD flags = 0)
{
  // The length leaves out the string's terminator, so "bb" travels as two bytes.
  return WriteMsgQueue(queue, text.data(), static_cast<DWORD>(text.size()), timeout, flags);
}

// Reads one message as text; empty with the last error when the read failed.
std::string read(HANDLE queue, DWORD timeout = 0, DWORD* flags = nullptr, DWORD bufferSize = 64)
{
  // bufferSize may be less than 64 to provoke a refusal, but must not exceed this array.
  char buffer[64] = {};
  DWORD size = 0;
  // A failed read and an empty message look the same to the caller, so tests that expect "" also
  // check the last error where the reason matters.
  if (!ReadMsgQueue(queue, buffer, bufferSize, &size, timeout, flags)) return {};
  return std::string(buffer, size);
}

}  // namespace

TEST(WinceMsgQueue, NamedReaderAndWriterMeetAndKeepTheOrder)
{
  HANDLE writer = openEnd(L"test.queue", FALSE);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE reader = openEnd(L"test.queue", TRUE);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A read end is signalled while messages wait in it, so an empty queue times out.
  EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_TIMEOUT);

  ASSERT_TRUE(write(writer, "a"));
  ASSERT_TRUE(write(writer, "bb", 0, MSGQUEUE_MSGALERT));
  ASSERT_TRUE(write(writer, "ccc"));
  EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_OBJECT_0);

  // The odd start value shows that a read of an ordinary message really writes 0 to the flags.
  DWORD flags = 99;
  EXPECT_EQ(read(reader, 0, &flags), "a");
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(read(reader, 0, &flags), "bb");
  EXPECT_EQ(flags, MSGQUEUE_MSGALERT);
  EXPECT_EQ(read(reader), "ccc");
  EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_TIMEOUT);
  EXPECT_EQ(read(reader), "");
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_TRUE(CloseMsgQueue(reader));
  // Closing with CloseHandle works for a queue end as well as CloseMsgQueue does.
  EXPECT_TRUE(CloseHandle(writer));
}

TEST(WinceMsgQueue, BlockedReaderWakesWhenAMessageIsWritten)
{
  HANDLE reader = openEnd(L"test.queue.block", TRUE);
  HANDLE writer = openEnd(L"test.queue.block", FALSE);
  HANDLE thread = startThread([writer] { return write(writer, "key") ? DWORD{0} : GetLastError(); });
  // The write may come before or during this read; both orders deliver the message, so the threads
  // need no further signal between them.
  EXPECT_EQ(read(reader, kWaitBound), "key");
  EXPECT_EQ(joinThread(thread), 0u);
  CloseMsgQueue(writer);
  CloseMsgQueue(reader);
}

TEST(WinceMsgQueue, FullQueueHoldsTheWriterUntilAMessageIsRead)
{
  HANDLE reader = openEnd(L"test.queue.full", TRUE, 2);
  // The writer passes 0 as its limit, yet the 2 given by the first opener holds for the queue.
  HANDLE writer = openEnd(L"test.queue.full", FALSE);
  // A write end is signalled while there is room, the reverse of the read end.
  EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(write(writer, "1"));
  ASSERT_TRUE(write(writer, "2"));
  EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(write(writer, "3"));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

  HANDLE thread = startThread([writer] { return write(writer, "3", INFINITE) ? DWORD{0} : GetLastError(); });
  EXPECT_EQ(read(reader), "1");
  // The join proves that reading "1" made room for "3". Had the test read on first, it could have
  // found the queue empty before the thread wrote.
  EXPECT_EQ(joinThread(thread), 0u);
  EXPECT_EQ(read(reader), "2");
  EXPECT_EQ(read(reader), "3");
  CloseMsgQueue(writer);
  CloseMsgQueue(reader);
}

TEST(WinceMsgQueue, SizesAndSidesAreChecked)
{
  HANDLE reader = openEnd(L"test.queue.sizes", TRUE);
  HANDLE writer = openEnd(L"test.queue.sizes", FALSE);
  // One byte over the 16 allowed by options(); the 16-byte message below is the largest that fits.
  const std::string tooLong(17, 'x');
  EXPECT_FALSE(write(writer, tooLong));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(write(writer, std::string(16, 'y')));

  // A buffer too small for the message leaves it queued.
  EXPECT_EQ(read(reader, 0, nullptr, 8), "");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(read(reader), std::string(16, 'y'));

  // The reader has just emptied the queue, but the error is about the wrong side and not about a
  // timeout.
  EXPECT_EQ(read(writer), "");
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(write(reader, "z"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseMsgQueue(writer);
  CloseMsgQueue(reader);
}

TEST(WinceMsgQueue, MalformedOptionsAreRefused)
{
  MSGQUEUEOPTIONS shortSize = options(TRUE);
  shortSize.dwSize = sizeof(MSGQUEUEOPTIONS) - 1;
  MSGQUEUEOPTIONS noMessageSize = options(TRUE, 0, 0);
  // One case for each refusal: no options, a dwSize one byte short, and a message size of zero.
  const LPMSGQUEUEOPTIONS cases[] = {nullptr, &shortSize, &noMessageSize};
  for (LPMSGQUEUEOPTIONS opts : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateMsgQueue(nullptr, opts), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST(WinceMsgQueue, QueueWithoutTheOtherSideIsBrokenUnlessAllowed)
{
  MSGQUEUEOPTIONS strict = options(TRUE);
  HANDLE lonely = CreateMsgQueue(nullptr, &strict);
  // The generous timeout is not waited out: with no writer the read fails with
  // ERROR_PIPE_NOT_CONNECTED instead of ERROR_TIMEOUT.
  EXPECT_EQ(read(lonely, kWaitBound), "");
  EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);
  CloseMsgQueue(lonely);

  MSGQUEUEOPTIONS lenient = options(TRUE, 0, 16, MSGQUEUE_ALLOW_BROKEN);
  HANDLE waiting = CreateMsgQueue(nullptr, &lenient);
  EXPECT_EQ(read(waiting), "");
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  CloseMsgQueue(waiting);

  MSGQUEUEOPTIONS strictWriter = options(FALSE);
  HANDLE writerAlone = CreateMsgQueue(nullptr, &strictWriter);
  EXPECT_FALSE(write(writerAlone, "x"));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);
  CloseMsgQueue(writerAlone);
}

TEST(WinceMsgQueue, MessagesOutliveTheWriterAndABlockedReaderLearnsItIsGone)
{
  HANDLE reader = openEnd(L"test.queue.gone", TRUE);
  HANDLE writer = openEnd(L"test.queue.gone", FALSE);
  ASSERT_TRUE(write(writer, "last"));
  // The open read end keeps the queue and its message alive; the broken state shows once "last"
  // has been taken.
  CloseMsgQueue(writer);
  EXPECT_EQ(read(reader), "last");
  EXPECT_EQ(read(reader), "");
  EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);

  // A new writer under the same name mends the queue, so the thread's read can block again.
  HANDLE second = openEnd(L"test.queue.gone", FALSE);
  HANDLE started = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = startThread([reader, started] {
    SetEvent(started);
    return read(reader, INFINITE).empty() ? GetLastError() : DWORD{0};
  });
  ASSERT_EQ(WaitForSingleObject(started, kWaitBound), WAIT_OBJECT_0);
  // The thread may be waiting already or just about to read. It ends with the same error either
  // way, so the started event need not prove that it is blocked.
  CloseMsgQueue(second);
  EXPECT_EQ(joinThread(thread), ERROR_PIPE_NOT_CONNECTED);
  CloseHandle(started);
  CloseMsgQueue(reader);
}
