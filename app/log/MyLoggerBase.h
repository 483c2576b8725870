// The program log: one text file per program run, "/Internal Card/RUNTIME/LOGS/LOGnnnnn.TXT",
// written by one logger object. Lines collect in memory and reach the file in batches (above
// 32767 bytes, on flushBuffer from the system tick, on open, close and crash).
//
// The file part starts only when asked: until startFile runs (the program's start-up calls it
// once the device root is known; a test calls it on its own device root) the logger acts as
// closed and keeps lines in memory, so constructing it before main touches no file.
#pragma once

#include "platform/wince/wintypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class MyLoggerBase {
public:
  // Sets up the fields; the constructing thread becomes the main thread. No file is touched.
  MyLoggerBase();
  virtual ~MyLoggerBase();
  MyLoggerBase(const MyLoggerBase&) = delete;
  MyLoggerBase& operator=(const MyLoggerBase&) = delete;

  // The program's logger, built during static initialisation and never freed, so that code
  // running at exit can still log; its file is closed at exit.
  static MyLoggerBase& instance();

  // Creates the logs folder, numbers this run's log from the current device root and opens
  // it (open with true). Call once at start-up; calling again re-targets the log.
  void startFile();

  // Builds the prefix (time, thread field, level letter) into `line`, appends the line to
  // the buffer unless `skipWrite`, and leaves prefix, one blank and the message in `line`.
  void formatLine(std::string& line, int level, const std::string& message, bool skipWrite);

  // Appends prefix, " ", message and a newline to the buffer; flushes above 32767 bytes
  // while the file is open.
  void writeLine(const std::string& prefix, const std::string& message);

  // Writes the buffer to the file (opening it when needed) and empties it; nothing while
  // closed. The system tick calls it every 10 s.
  void flushBuffer();

  // Opens the file when it is not open and the logger is not closed; `reset` clears the
  // closed flag first (after wake, after log export).
  void open(bool reset);

  // Flushes, closes the file and keeps further lines in memory until open(true).
  void close();

  // The device path of the open log file; empty while no file is open.
  std::string currentFileName();

  // The number for a new log in the logs folder: one above the highest "LOGn." with the
  // extension ".TXT" or ".ZIP" (any case); 1 for none, 0 when the folder cannot be listed.
  static uint64_t nextLogNumber();

  // Gives the thread's lines `label` (10 characters with the blanks around it) in place of
  // the main thread's " <main>   " form; an empty label removes it.
  void setThreadLabel(DWORD threadId, const std::string& label);

  // The id of the thread that built the logger.
  DWORD mainThreadId() const { return m_mainThreadId; }

  // This run's log number (0 until startFile).
  uint64_t logNumber() const { return m_logNumber; }

  // For the crash handler: writes the buffer to the open file with write(2) when the lock
  // can be had within about a second (it is re-entrant, so a crash while logging works).
  void flushForCrash();

  // For the crash handler: writes one line of `level` (prefix as every line has it, then the
  // message) straight to the open file with write(2), after what is buffered; nothing while
  // no file is open. Allocates nothing.
  void writeLineForCrash(int level, const char* message);

  // For the crash handler: copies the current file name without taking the lock; false when
  // no file is open.
  bool currentFileNameForCrash(char* out, size_t size) const;

  // Bytes kept in memory while no file is open; older lines are dropped beyond it.
  static constexpr size_t kClosedBufferLimit = 4u << 20;

private:
  std::string timePrefix() const;
  std::string threadField(int level) const;
  bool openFile(const std::string& hostPath);
  void writeBufferToFile();
  void trimClosedBuffer();

  std::recursive_mutex m_lock;
  const DWORD m_mainThreadId;
  bool m_closed = true;
  bool m_open = false;
  DWORD m_labelThread = 0;
  std::string m_label;
  std::string m_fileName;
  std::atomic<int> m_fd{-1};
  std::string m_buffer;
  uint64_t m_logNumber = 0;
  unsigned m_millisecondOffset = 0;
  char m_crashName[260] = {};
};
