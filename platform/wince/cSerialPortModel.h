// A serial line as a device model: the driver side of a UART, with the line settings,
// time-outs, event mask, line errors and receive buffer that the serial calls of comm.h
// work on. The far end (the board's microcontroller, the Bluetooth module) derives from it:
// it gets every byte the program writes through transmit() and sends bytes with receive().
// One open at a time, as a serial driver allows. A host tty stands behind a port the same
// way (cTtySerialPort.h): the line logic here is shared, only the wire differs.
#pragma once

#include "platform/wince/cDeviceModel.h"
#include "platform/wince/comm.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class cSerialPortModel : public cDeviceModel {
public:
  cSerialPortModel();

  // The far end sends bytes: they wait for ReadFile and raise EV_RXCHAR (EV_RXFLAG for the
  // event character); what passes the receive buffer's size is lost with CE_RXOVER.
  void receive(const void* data, size_t size);

  // The far end causes line events (EV_BREAK, EV_ERR, EV_RING ...) and line errors (CE_*).
  void raiseEvents(DWORD events, DWORD lineErrors);

  // Sets the modem lines (MS_*); changed CTS, DSR and RLSD lines raise their events.
  void setModemStatus(DWORD status);

  // The driver side of the file calls: an open starts from 9600 8N1, no time-outs, no mask
  // and an empty buffer; a second open while one is open is refused (ERROR_ACCESS_DENIED).
  DWORD open(DWORD access, DWORD shareMode) override;
  void close() override;
  DWORD read(void* buffer, DWORD size, DWORD& done) override;
  DWORD write(const void* data, DWORD size, DWORD& done) override;

  // The serial calls of comm.h, each giving ERROR_SUCCESS or its error.
  DWORD setQueueSizes(DWORD inQueue);
  DWORD getState(DCB& settings) const;
  DWORD setState(const DCB& settings);
  DWORD getTimeouts(COMMTIMEOUTS& timeouts) const;
  DWORD setTimeouts(const COMMTIMEOUTS& timeouts);
  DWORD setMask(DWORD mask);
  DWORD getMask(DWORD& mask) const;
  DWORD waitEvent(DWORD& events);
  DWORD purge(DWORD flags);
  DWORD clearError(DWORD& errors, COMSTAT* status);
  DWORD modemStatus(DWORD& status) const;

protected:
  // Receives the bytes the program writes, on the writing thread and without the port's
  // lock held (it may answer with receive()). The base drops them.
  virtual void transmit(const uint8_t* data, size_t size);

  // Applies valid line settings to the wire before SetCommState keeps them; ERROR_SUCCESS or
  // the error SetCommState fails with. The base has no wire to set.
  virtual DWORD configureLine(const DCB& settings);

private:
  // Records events that the mask lets through and wakes the waits. Lock held.
  void raiseLocked(DWORD events);

  // Whether a read waiting since purge generation `since` must stop now. Lock held.
  bool readBroken(unsigned since) const { return m_purgeGeneration != since; }

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = false;
  DCB m_settings;
  COMMTIMEOUTS m_timeouts{};
  DWORD m_mask = 0;
  DWORD m_pendingEvents = 0;
  unsigned m_maskGeneration = 0;
  unsigned m_purgeGeneration = 0;
  DWORD m_lineErrors = 0;
  DWORD m_modemStatus = 0;
  size_t m_receiveLimit = 4096;
  std::deque<uint8_t> m_received;
};
