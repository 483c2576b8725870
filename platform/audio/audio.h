// Wave output and input devices: the device's waveOut/waveIn calls over a host back end.
// VOCAMOR_AUDIO picks the output back end: "portaudio" (a sound card), "null" (consumes at
// program-time pace) or "capture:FILE" (null pace, and every byte played is written to a WAV).
// VOCAMOR_AUDIO_IN=FILE feeds recording from a WAV file; otherwise a sound card or silence.
//
// Capture files: a device writes to FILE unless another open device holds it or FILE already
// holds another PCM format; it then takes the first of "stem.1.ext", "stem.2.ext" ... (FILE
// split at its extension; ".wav" when it has none) that is free and of its format. Successive devices append, so one file holds,
// in order, everything played in one format while no other device was playing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wince/waveformat.h"
#include "platform/wince/wintypes.h"

using MMRESULT = UINT;
using DWORD_PTR = uintptr_t;
using LPSTR = char*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// The device number that lets the system pick the device for the format.
constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

// Notice kinds of waveOutOpen/waveInOpen: the fdwOpen argument.
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_EVENT = 0x00050000;    // dwCallback is an event HANDLE, set on every notice
constexpr DWORD CALLBACK_FUNCTION = 0x00030000; // dwCallback is a waveOutProc/waveInProc

// Messages given to the callback function.
constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD; // 957: a buffer has played (dwParam1 is its WAVEHDR*)
constexpr UINT WIM_OPEN = 0x3BE;
constexpr UINT WIM_CLOSE = 0x3BF;
constexpr UINT WIM_DATA = 0x3C0; // a buffer was filled (dwParam1 is its WAVEHDR*)

// WAVEHDR::dwFlags.
constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;

// MMTIME::wType.
constexpr UINT TIME_MS = 0x01;
constexpr UINT TIME_SAMPLES = 0x02;
constexpr UINT TIME_BYTES = 0x04;

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

struct MMTIME {
  UINT wType;
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
  } u;
};

struct sWaveDevice;
using HWAVEOUT = sWaveDevice*;
using HWAVEIN = sWaveDevice*;

// Callback of a device opened with CALLBACK_FUNCTION. It runs on the device's thread (or in
// the caller of waveOutReset/waveInStop/waveInReset); it may queue buffers, reset or read the
// position of its device, but never close it.
using waveOutProc = void (*)(HWAVEOUT device, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);
using waveInProc = void (*)(HWAVEIN device, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);

// Number of output devices; always 1 (the back end chosen by VOCAMOR_AUDIO).
UINT waveOutGetNumDevs();

// Opens an output device for 16-bit PCM of the given rate (1000..384000) and channels (1..8).
// Several may be open at once. Device 0 or WAVE_MAPPER; another format gives WAVERR_BADFORMAT.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format,
                     DWORD_PTR callback, DWORD_PTR instance, DWORD flags);

// Marks a header usable with waveOutWrite; the data must stay valid until it is unprepared.
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);

// Releases a prepared header; WAVERR_STILLPLAYING while it is still queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);

// Queues a prepared header; its WOM_DONE notice follows once its bytes have been played.
// Done notices come in the order the headers were queued.
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);

// Holds playback where it is; queued buffers wait.
MMRESULT waveOutPause(HWAVEOUT device);

// Resumes playback after waveOutPause.
MMRESULT waveOutRestart(HWAVEOUT device);

// Stops at once and returns every queued buffer as done (WOM_DONE each, in order) before it
// returns; the position goes back to 0 and a pause is lifted.
MMRESULT waveOutReset(HWAVEOUT device);

// The position played since open or the last reset: samples, bytes or milliseconds, as
// `time->wType` asks (an unsupported kind is answered in bytes).
MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size);

// Volume as two 16-bit levels (low word left, high word right; 0xFFFF full); applies to what
// is played from now on, captured bytes included.
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);

// The volume last set (0xFFFFFFFF at open).
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);

// Closes the device; WAVERR_STILLPLAYING while buffers are queued (reset first).
MMRESULT waveOutClose(HWAVEOUT device);

// Number of input devices; always 1.
UINT waveInGetNumDevs();

// Opens the input device (only one may be open: MMSYSERR_ALLOCATED) for PCM of the given format. The source is
// the WAV file of VOCAMOR_AUDIO_IN (converted to the format; silence after its end), else the
// sound card with the portaudio back end, else silence; all at program-time pace.
MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format,
                    DWORD_PTR callback, DWORD_PTR instance, DWORD flags);

// Marks a header usable with waveInAddBuffer.
MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);

// Releases a prepared header; WAVERR_STILLPLAYING while it is still queued.
MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);

// Queues an empty buffer; once filled (dwBytesRecorded) it comes back with WIM_DATA.
MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size);

// Starts filling the queued buffers.
MMRESULT waveInStart(HWAVEIN device);

// Stops filling; a partly filled buffer comes back with what it holds.
MMRESULT waveInStop(HWAVEIN device);

// Stops and returns every queued buffer (WIM_DATA each); the position goes back to 0.
MMRESULT waveInReset(HWAVEIN device);

// The position recorded since start, as for waveOutGetPosition.
MMRESULT waveInGetPosition(HWAVEIN device, MMTIME* time, UINT size);

// Closes the input device; WAVERR_STILLPLAYING while buffers are queued (reset first).
MMRESULT waveInClose(HWAVEIN device);

// The output back end in use: "portaudio", "null" or "capture" (for logs and tests).
std::string audio_output_backend();
