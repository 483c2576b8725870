#include "app/log/log_millis.h"

#include "platform/clock/clock.h"

unsigned log_millisecond_offset()
{
  // Both clocks run from one base, so their millisecond difference is the tick's millisecond
  // at the moment the second turns.
  const unsigned tickMs = GetTickCount() % 1000;
  const unsigned localMs = clock_local_millis();
  return (tickMs + 1000 - localMs) % 1000;
}

unsigned log_millis_in_second(unsigned offset)
{
  unsigned millis = GetTickCount() % 1000;
  if (millis < offset) millis += 1000;
  return millis - offset;
}
