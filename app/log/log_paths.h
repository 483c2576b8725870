// Where the program log, its threshold file and the crash reports live on the device.
#pragma once

// The folder of the program logs, ERROR.LOG, crash reports and profile logs.
inline constexpr const char kLogsFolder[] = "/Internal Card/RUNTIME/LOGS";

// The runtime folder with its trailing separator; the threshold file's name is appended.
inline constexpr const char kRuntimeFolder[] = "/Internal Card/RUNTIME/";

// The note a run that ended by a fault leaves for the next start, which says so and removes it.
inline constexpr const char kFaultNoteFile[] = "/Internal Card/RUNTIME/fault_restart.txt";
