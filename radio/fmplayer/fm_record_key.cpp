/*
 * Passes the request straight to StartRecording and keeps no state of its own.
 */
#include "radio/fmplayer/fm_record_key.h"

#include "radio/recorder/recorder.h"

void fm_record_line_in()
{
  StartRecording(1);
}
