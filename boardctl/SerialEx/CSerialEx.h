// The serial port with a listener thread "boardctl:serial": it waits for line events and
// hands received bytes, at most 16 at a time and in order, to a data callback. The callback
// runs on the listener and must not block for long.
#pragma once

#include "boardctl/SerialEx/CSerialBase.h"

#include <atomic>
#include <functional>

class CSerialEx : public CSerialBase {
public:
  // Receives one chunk of received bytes.
  using DataCallback = std::function<void(const BYTE* data, DWORD count)>;

  CSerialEx() = default;
  // Stops the listener and closes the port.
  ~CSerialEx() override;

  using CSerialBase::Open;
  // Opens without overlapped I/O, keeps the callback and starts the listener when asked.
  virtual LONG Open(LPCWSTR device, DWORD inQueue, DWORD outQueue, bool startListener, DataCallback callback);
  // Stops the listener (no time limit), then closes the port.
  LONG Close() override;
  // Starts the listener unless one runs; the system's error when no thread could be made.
  virtual LONG StartListener();
  // Stops the listener, waiting for it up to the time-out in milliseconds.
  virtual LONG stopListener(DWORD timeout = INFINITE);
  // Handles the events of one wait: logs and purges line trouble, then drains received bytes.
  virtual void OnEvent(DWORD events, DWORD lineErrors);

  // Whether a listener runs.
  bool listening() const { return m_hThread != nullptr; }

private:
  static DWORD ThreadProc(LPVOID self);
  DWORD listen();

  DataCallback m_callback;
  std::atomic<bool> m_stopping{false};
  HANDLE m_hThread = nullptr;
};
