/*
 * Posts one event record by opening the writing end of the named queue for that single message;
 * the write has a time-out of 0, so a full queue gives false instead of blocking.
 */
#include "platform/wzc/wzc_events.h"

#include "platform/wince/handles.h"
#include "platform/wince/msgqueue.h"

bool wzc_post_event(const WZC_EVENT_RECORD& event)
{
  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, WZC_EVENT_QUEUE_MESSAGES,
                          sizeof(WZC_EVENT_RECORD), FALSE};
  HANDLE writer = CreateMsgQueue(WZC_EVENT_QUEUE_NAME, &options);
  if (writer == nullptr) return false;
  const BOOL written = WriteMsgQueue(writer, &event, sizeof event, 0, 0);
  CloseMsgQueue(writer);
  return written != FALSE;
}
