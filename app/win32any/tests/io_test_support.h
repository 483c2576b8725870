// What the file layer's tests share: a recorder of the spoken message ids while it
// is installed, and the Windows-1251 spelling of a few Cyrillic names.
#pragma once

#include "app/win32any/file_descriptor.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_handles.h"
#include "testsupport/cSoundHookRecorder.h"

#include <string>
#include <vector>

// Records the message ids that file failures speak while it lives.
using cRecordingReporter = cSoundHookRecorder;

// "Запись" (a recording) in Windows-1251 and in UTF-8.
inline const std::string kRecordCp1251 = "\xC7\xE0\xEF\xE8\xF1\xFC";
inline const std::string kRecordUtf8 = "Запись";

// f_open_a flags: create or overwrite for writing, and open an existing file for reading.
constexpr int kCreateForWrite = CREATE_ALWAYS | IO_OPEN_WRITE;
constexpr int kOpenForRead = OPEN_EXISTING;
