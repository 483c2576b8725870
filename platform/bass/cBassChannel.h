// A channel of the library: a source of 16-bit PCM (a decoded stream, a tempo stream or a
// recording) that is either read by the caller (decoding channels) or played through its own
// output. The base keeps what every channel has: syncs, encoders, the source lock and the
// BASS-facing operations with their error codes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bass/bass.h"
#include "platform/bass/cBassSyncs.h"

class cBassEncoder;
class cBassOutput;

// What one read of a source gave.
struct sBassPull {
  long bytes = 0;           // bytes delivered
  bool ended = false;       // the source has no more data (nothing was delivered)
  bool interrupted = false; // a wait for data was broken off (a seek or the freeing follows)
};

class cBassChannel : public std::enable_shared_from_this<cBassChannel> {
public:
  cBassChannel(DWORD flags, DWORD freq, DWORD chans);
  virtual ~cBassChannel();
  cBassChannel(const cBassChannel&) = delete;
  cBassChannel& operator=(const cBassChannel&) = delete;

  // Registers the channel, and starts its output when it is played; returns the handle.
  DWORD registerChannel();

  // The handle (0 before registration), the creation flags and the PCM format.
  DWORD handle() const { return m_handle; }
  DWORD flags() const { return m_flags; }
  DWORD freq() const { return m_freq; }
  DWORD chans() const { return m_chans; }
  DWORD frameBytes() const { return m_chans * 2; }

  // Whether the channel is read with GetData rather than played.
  bool isDecode() const { return (m_flags & BASS_STREAM_DECODE) != 0; }

  // The channel's syncs.
  cBassSyncs& syncs() { return m_syncs; }

  // The BASS operations; each sets the calling thread's error code.
  virtual BOOL play(bool restart);
  virtual BOOL pause();
  virtual BOOL stop();
  virtual DWORD isActive();
  virtual QWORD position();
  virtual BOOL setPosition(QWORD pos);
  virtual DWORD getData(void* buffer, DWORD length);
  QWORD length();
  virtual BOOL getAttribute(DWORD attrib, float* value);
  virtual BOOL setAttribute(DWORD attrib, float value);
  QWORD filePosition(DWORD mode);

  // Reads the source under its lock, without events: the output's feeder calls this.
  sBassPull pull(uint8_t* out, size_t size);

  // Reads the source as a reader of this decoding channel: encoders get the samples, position
  // and END syncs fire. GetData and tempo streams read this way.
  sBassPull decode(uint8_t* out, size_t size);

  // Moves the source; breaks off a wait for data first.
  bool seekSource(QWORD pos);

  // Source position: the byte after the last one delivered.
  QWORD sourcePosition() const { return m_sourcePos; }

  // Source bytes that one played byte stands for (above 1 when a tempo stream speeds up).
  virtual double sourceBytesPerByte() const { return 1.0; }

  // Breaks off a wait of the source for data.
  virtual void interruptReads() {}

  // Called when the source finds no data, on the thread that reads it.
  virtual void setStallHook(std::function<void()> hook) { (void)hook; }

  // Whether the source is waiting for data.
  virtual bool waitingForData() const { return false; }

  // Breaks off a wait for data and hands the source back to its owner (the user close
  // procedure), once.
  virtual void closeSources() {}

  // Frees the channel of a handle: stops it, closes its source (the handle still answers
  // during the close procedure), unregisters it, ends the output and encoders, then fires the
  // FREE syncs. False when there is no such channel or it is already being freed.
  static bool freeHandle(DWORD handle);

  // Attaches an encoder; it gets the channel's samples from now on.
  void addEncoder(const std::shared_ptr<cBassEncoder>& encoder);

  // Detaches an encoder; false when it is not this channel's.
  bool removeEncoder(DWORD encoder);

  // Every encoder of the channel, detached.
  std::vector<std::shared_ptr<cBassEncoder>> takeEncoders();

  // Hands samples to the encoders.
  void tap(const void* data, size_t size);

  // Length in bytes, -1 while unknown; the bitrate in kbit/s; the size of the file.
  virtual int64_t lengthBytes() = 0;
  virtual float bitrate() = 0;
  virtual uint64_t fileSize() = 0;

protected:
  // Whether the channel gets an output when registered: every channel but decoding ones and
  // recordings.
  virtual bool wantsOutput() const { return !isDecode(); }

  // The source proper; the source lock is held.
  virtual sBassPull pullLocked(uint8_t* out, size_t size) = 0;
  virtual bool seekLocked(QWORD pos) = 0;
  virtual QWORD positionLocked() = 0;

  // After the feeder has ended: release sources that the channel owns.
  virtual void releaseSources() {}

  // The steps of freeHandle; a recording stops its device first.
  virtual void free();

  std::unique_ptr<cBassOutput> m_output;

private:
  DWORD m_handle = 0;
  DWORD m_flags;
  DWORD m_freq;
  DWORD m_chans;
  std::mutex m_sourceMutex;
  std::atomic<QWORD> m_sourcePos{0};
  std::atomic<bool> m_sourceEnded{false};
  std::atomic<bool> m_endFired{false};
  std::atomic<bool> m_freeing{false};
  cBassSyncs m_syncs;
  std::mutex m_encoderMutex;
  std::vector<std::shared_ptr<cBassEncoder>> m_encoders;
};
