// The audio library the program decodes, plays and records through: streams from files,
// memory and user file procedures, played channels with synchronisation callbacks, decoding
// channels read by the caller, and recording. Built over FFmpeg and the platform's wave devices.
#pragma once

#include <cstdint>

#include "platform/wince/wintypes.h"

using QWORD = uint64_t;
using HSTREAM = DWORD;
using HSYNC = DWORD;
using HRECORD = DWORD;
using HPLUGIN = DWORD;

#define CALLBACK

// Error codes (BASS_ErrorGetCode).
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_MEM = 1;
constexpr int BASS_ERROR_FILEOPEN = 2;
constexpr int BASS_ERROR_DRIVER = 3;
constexpr int BASS_ERROR_BUFLOST = 4;
constexpr int BASS_ERROR_HANDLE = 5;
constexpr int BASS_ERROR_FORMAT = 6;
constexpr int BASS_ERROR_POSITION = 7;
constexpr int BASS_ERROR_INIT = 8;
constexpr int BASS_ERROR_START = 9;
constexpr int BASS_ERROR_ALREADY = 14;
constexpr int BASS_ERROR_NOCHAN = 18;
constexpr int BASS_ERROR_ILLTYPE = 19;
constexpr int BASS_ERROR_ILLPARAM = 20;
constexpr int BASS_ERROR_NO3D = 21;
constexpr int BASS_ERROR_NOEAX = 22;
constexpr int BASS_ERROR_DEVICE = 23;
constexpr int BASS_ERROR_NOPLAY = 24;
constexpr int BASS_ERROR_FREQ = 25;
constexpr int BASS_ERROR_NOTFILE = 27;
constexpr int BASS_ERROR_NOHW = 29;
constexpr int BASS_ERROR_EMPTY = 31;
constexpr int BASS_ERROR_NONET = 32;
constexpr int BASS_ERROR_CREATE = 33;
constexpr int BASS_ERROR_NOFX = 34;
constexpr int BASS_ERROR_NOTAVAIL = 37;
constexpr int BASS_ERROR_DECODE = 38;
constexpr int BASS_ERROR_DX = 39;
constexpr int BASS_ERROR_TIMEOUT = 40;
constexpr int BASS_ERROR_FILEFORM = 41;
constexpr int BASS_ERROR_SPEAKER = 42;
constexpr int BASS_ERROR_VERSION = 43;
constexpr int BASS_ERROR_CODEC = 44;
constexpr int BASS_ERROR_ENDED = 45;
constexpr int BASS_ERROR_BUSY = 46;
constexpr int BASS_ERROR_UNKNOWN = -1;

// Configuration options (BASS_SetConfig). The network options 11, 23 and 60 and the pointer
// options 16, 17 and 0x80000010 are accepted by number and kept; this build has no network
// streams of its own.
constexpr DWORD BASS_CONFIG_CURVE_VOL = 7;
constexpr DWORD BASS_CONFIG_REC_BUFFER = 19; // milliseconds of recording kept for polling
constexpr DWORD BASS_CONFIG_NET_PLAYLIST = 21;

// Stream and sample flags.
constexpr DWORD BASS_SAMPLE_LOOP = 4;
constexpr DWORD BASS_STREAM_AUTOFREE = 0x40000;   // free the stream when it stops or ends
constexpr DWORD BASS_STREAM_BLOCK = 0x100000;     // read front to back, never seek the source
constexpr DWORD BASS_STREAM_DECODE = 0x200000;    // read with BASS_ChannelGetData, not played
constexpr DWORD BASS_ASYNCFILE = 0x40000000;
constexpr DWORD BASS_UNICODE = 0x80000000;        // file names are UTF-16 (wchar_t units)

// File systems of BASS_StreamCreateFileUser.
constexpr DWORD STREAMFILE_NOBUFFER = 0; // a read of 0 bytes means "no data yet": the stream stalls
constexpr DWORD STREAMFILE_BUFFER = 1;   // a read of 0 bytes means the end of the file

// BASS_StreamGetFilePosition modes.
constexpr DWORD BASS_FILEPOS_END = 2;

// Position modes.
constexpr DWORD BASS_POS_BYTE = 0;

// BASS_ChannelIsActive results.
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_ACTIVE_STALLED = 2;
constexpr DWORD BASS_ACTIVE_PAUSED = 3;
constexpr DWORD BASS_ACTIVE_PAUSED_DEVICE = 4;

// Sync types (BASS_ChannelSetSync); or-ed with BASS_SYNC_ONETIME to fire once.
constexpr DWORD BASS_SYNC_POS = 0;   // param: byte position; fires when playback passes it
constexpr DWORD BASS_SYNC_END = 2;   // fires when the channel has played (or decoded) its end
constexpr DWORD BASS_SYNC_SLIDE = 5; // attribute slides; never fires (nothing slides here)
constexpr DWORD BASS_SYNC_STALL = 6; // data 0: playback ran out of data; 1: it resumed
constexpr DWORD BASS_SYNC_FREE = 8;  // fires after the channel was freed
constexpr DWORD BASS_SYNC_ONETIME = 0x80000000;

// Channel attributes.
constexpr DWORD BASS_ATTRIB_BITRATE = 12; // kilobits per second, known from creation

// BASS_RecordSetInput flags.
constexpr DWORD BASS_INPUT_ON = 0x20000;

// What BASS_ChannelGetInfo reports; samples are always 16-bit interleaved.
struct BASS_CHANNELINFO {
  DWORD freq;
  DWORD chans;
  DWORD flags;
};

// What BASS_GetInfo reports about the output: milliseconds of delay and of queued audio.
struct BASS_INFO {
  DWORD minbuf;
  DWORD latency;
};

// File procedures of a user stream. read returns the bytes read, or (DWORD)-1 at the end;
// length 0 means an unknown length; seek positions are from the stream's start.
typedef void CALLBACK FILECLOSEPROC(void* user);
typedef QWORD CALLBACK FILELENPROC(void* user);
typedef DWORD CALLBACK FILEREADPROC(void* buffer, DWORD length, void* user);
typedef BOOL CALLBACK FILESEEKPROC(QWORD offset, void* user);

struct BASS_FILEPROCS {
  FILECLOSEPROC* close;
  FILELENPROC* length;
  FILEREADPROC* read;
  FILESEEKPROC* seek;
};

// Sync callback; runs on the library's sync thread, from which every call may be made
// (stopping or freeing the channel, removing the sync).
typedef void CALLBACK SYNCPROC(HSYNC handle, DWORD channel, DWORD data, void* user);

// Recording callback; runs on the recording thread with each block; FALSE stops recording.
typedef BOOL CALLBACK RECORDPROC(HRECORD handle, const void* buffer, DWORD length, void* user);

// Library version, 0x0204xxxx for 2.4.
DWORD BASS_GetVersion();

// Initialises output (device -1 default, 0 or 1); BASS_ERROR_ALREADY when initialised.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid);

// Frees every stream and recording and ends the initialisation.
BOOL BASS_Free();

// Output figures: the delay of the device and the audio queued ahead of it, in ms.
BOOL BASS_GetInfo(BASS_INFO* info);

// Sets a numeric option; BASS_ERROR_ILLTYPE for an option the program never uses.
BOOL BASS_SetConfig(DWORD option, DWORD value);

// A numeric option's value (0 when never set); -1 with BASS_ERROR_ILLTYPE for an option the
// program never uses.
DWORD BASS_GetConfig(DWORD option);

// Sets a text option (user agent, proxy); kept, not used by this build.
BOOL BASS_SetConfigPtr(DWORD option, const void* value);

// The error code of the calling thread's last call.
int BASS_ErrorGetCode();

// Loads an add-on by file name; the AAC, Opus, FLAC and WavPack decoders are built in, so
// their names give a handle and any other name BASS_ERROR_FILEOPEN.
HPLUGIN BASS_PluginLoad(const char* file, DWORD flags);

// Releases a handle of BASS_PluginLoad.
BOOL BASS_PluginFree(HPLUGIN handle);

// A stream of a file (mem FALSE: a device path, Windows-1251 or UTF-16 with BASS_UNICODE) or
// of memory that stays valid while the stream lives; length 0 reads to the end. The format is
// recognised from the data.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);

// A stream over the caller's file procedures, read and probed during this call. The close
// procedure is called once when the stream is freed, never when creation fails.
HSTREAM BASS_StreamCreateFileUser(DWORD system, DWORD flags, const BASS_FILEPROCS* procs,
                                  void* user);

// Stops the stream, calls its close procedure, waits for its feeding thread, then fires its
// FREE syncs. May be called from a sync.
BOOL BASS_StreamFree(HSTREAM handle);

// With BASS_FILEPOS_END: the size of the stream's file; (QWORD)-1 on failure.
QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode);

// Plays a channel, from its start with restart, else from where it was paused or stopped.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);

// Pauses a playing channel or recording.
BOOL BASS_ChannelPause(DWORD handle);

// Stops a channel; its position stays where it stopped.
BOOL BASS_ChannelStop(DWORD handle);

// BASS_ACTIVE_STOPPED, PLAYING, STALLED or PAUSED.
DWORD BASS_ChannelIsActive(DWORD handle);

// Byte position: what has been played (played channels) or decoded (decoding channels);
// (QWORD)-1 on failure.
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);

// Moves to a byte position; BASS_ERROR_POSITION when the source cannot get there.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);

// Length in bytes; (QWORD)-1 with BASS_ERROR_NOTAVAIL while it is unknown.
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);

// Seconds that a byte count of the channel lasts; negative on failure.
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);

// Bytes (whole sample frames) that the seconds take; (QWORD)-1 on failure.
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos);

// Sample rate, channels and flags.
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);

// Reads an attribute (BASS_ATTRIB_BITRATE, and the tempo attributes of tempo streams).
BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value);

// Sets an attribute (the tempo attributes of tempo streams).
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);

// Decoding channels: decodes up to length bytes; 0 while the source has no data yet, (DWORD)-1
// with BASS_ERROR_ENDED at the end. Recordings: the recorded bytes waiting, up to length.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

// Sets a sync; 0 on failure.
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);

// Removes a sync; it no longer fires, also when already due.
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);

// Initialises recording (device -1 default or 0).
BOOL BASS_RecordInit(int device);

// Stops and frees every recording and ends the recording initialisation.
BOOL BASS_RecordFree();

// Switches an input (-1 all, or 0) with BASS_INPUT_ON; volume 0..1 scales what is recorded.
BOOL BASS_RecordSetInput(int input, DWORD flags, float volume);

// Starts recording 16-bit PCM; without a callback the data waits for BASS_ChannelGetData.
HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC* proc, void* user);
