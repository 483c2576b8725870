// ERROR.LOG: an 8-bit text file in "/Internal Card/RUNTIME/LOGS" to which the database code's
// catch blocks append one record per failure, with source position, function, thread, up
// time, time, message and the caller's return addresses. Records are serialised by one mutex;
// the file is opened and closed for each; a file that cannot be opened loses the record.
#pragma once

#include <cstdarg>

// Appends one record; the message is cut at 8192 characters.
void sdlog_error_log(const char* function, const char* file, unsigned line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

// sdlog_error_log with the arguments as a list.
void sdlog_error_log_v(const char* function, const char* file, unsigned line, const char* fmt, va_list args);
