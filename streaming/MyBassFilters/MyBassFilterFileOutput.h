// The output side that the transforming filters share: the worker appends to a temporary file
// through the write handle, BASS reads it back through a read handle of its own while the
// worker runs, and readers learn of the worker's end from an event that stays set, so that
// neither the end nor the last bytes before it can be missed.
#pragma once

#include "streaming/MyBassFilters/MyBassFilterBase.h"

#include <cstdint>
#include <string>

class MyBassFilterFileOutput : public MyBassFilterBase {
public:
  ~MyBassFilterFileOutput() override;

  // Whole requests while the worker runs; once it has ended what remains, -1 only at the end,
  // on stop, without a read handle or when the read fails.
  int64_t read_provider(void* buffer, uint32_t length, uint32_t limit) override;
  bool seek_provider(uint64_t offset) override;

  // Creates the output (replacing an old one) and starts the worker.
  int self_open_downloader() override;
  int self_wait_downloader(DWORD timeoutMs) override;
  void self_close_downloader() override;
  int self_open_provider() override;
  void self_close_provider() override;
  std::wstring self_output_file() override { return m_output_file; }
  void self_delete_tmp_files() override;

  // Bytes written to the output file so far.
  uint64_t bytes_written();

protected:
  // `className` names the filter in its log lines; `traceClose` logs its closing at level 5.
  MyBassFilterFileOutput(const char* name, const char* className, bool traceClose);

  // The filter's own counters set back before the output is created; the lock is held.
  virtual void self_reset_output() {}
  // False when a read must fail before anything is looked at; the lock is held.
  virtual bool read_allowed() { return m_read_handle != INVALID_HANDLE_VALUE; }
  // Serves count (> 0) bytes at the read position; the lock is held.
  virtual int64_t read_output(void* buffer, uint32_t count);

  // The read side on the output file; INVALID_HANDLE_VALUE on failure, the error kept.
  HANDLE open_output_for_reading();
  // Makes the file the read handle at position 0.
  void attach_read_handle(HANDLE file);
  // Appends under the lock; the bytes written are counted even when the write fails short.
  bool append_output(const void* data, DWORD size, DWORD* written);
  // The worker's last step, whatever its result: what was written stays readable.
  void signal_worker_ended();
  bool worker_ended();
  // The path in the program's 8-bit text, for log lines.
  std::string narrow_output_path();
  // The class name with "::" and the operation, for log lines.
  std::string function_name(const char* operation) const;

  HANDLE m_write_handle = INVALID_HANDLE_VALUE;
  HANDLE m_read_handle = INVALID_HANDLE_VALUE;
  uint64_t m_bytes_written = 0;
  uint64_t m_read_position = 0;
  // Manual-reset, set while no worker runs: readers wait on it rather than on the thread
  // handle, which wait_worker closes on the owner's thread.
  HANDLE m_worker_done = nullptr;

private:
  std::string m_class_name;
  bool m_trace_close;
};
