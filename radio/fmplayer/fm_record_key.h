// The radio's record key: records the line input (the tuner or the line-in plug) with the
// recorder, on the main thread, once no key is held.
#pragma once

// Records the line input; returns when the recording is filed.
void fm_record_line_in();
