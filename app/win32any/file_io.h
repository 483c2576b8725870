// The file layer: where the program's file and folder operations by name go. Paths are
// Windows-1251 device paths; a failure has been spoken (as the report mode allows) and logged
// (when asked) by the time a call returns, and results tell success (1), a soft failure (0)
// and an error (-1) apart.
#pragma once

#include "app/win32any/durable_files.h"
#include "app/win32any/file_descriptor.h"
#include "app/win32any/file_digest.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_media.h"
#include "app/win32any/io_path.h"
#include "app/win32any/io_report.h"
#include "app/win32any/media_roots.h"
#include "app/win32any/numbered_names.h"
#include "app/win32any/plain_files.h"
#include "app/win32any/win_files.h"
#include "app/win32any/win_find.h"
#include "app/win32any/win_handles.h"
