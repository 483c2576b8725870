// Stream creation and freeing: files, memory, user file procedures, the add-ons' creators and
// tempo streams.
#include "platform/bass/bass.h"
#include "platform/bass/bass_aac.h"
#include "platform/bass/bass_fx.h"
#include "platform/bass/bass_handles.h"
#include "platform/bass/bass_path.h"
#include "platform/bass/bass_state.h"
#include "platform/bass/basswma.h"
#include "platform/bass/cBassStream.h"
#include "platform/bass/cBassTempo.h"

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
  if (!bass_initialised()) return bass_fail(BASS_ERROR_INIT, HSTREAM{0});
  if (!file) return bass_fail(BASS_ERROR_ILLPARAM, HSTREAM{0});
  // In memory mode `file` is the data itself, and the offset is added to the pointer. The length
  // is required, because a bare pointer doesn't tell where the data ends.
  if (mem) {
    if (length == 0) return bass_fail(BASS_ERROR_ILLPARAM, HSTREAM{0});
    return cBassStream::create(bass_memory_reader(static_cast<const char*>(file) + offset, length), flags);
  }
  // The flags also decide how the name is read: wide text with BASS_UNICODE, Windows-1251 without
  // it.
  std::string path = bass_host_path(file, flags);
  // An empty path means that the name could not be converted or mapped; it is reported like a file
  // that doesn't open.
  std::unique_ptr<cBassReader> reader = path.empty() ? nullptr : bass_file_reader(path, offset, length);
  if (!reader) return bass_fail(BASS_ERROR_FILEOPEN, HSTREAM{0});
  return cBassStream::create(std::move(reader), flags);
}

HSTREAM BASS_StreamCreateFileUser(DWORD system, DWORD flags, const BASS_FILEPROCS* procs, void* user) {
  if (!bass_initialised()) return bass_fail(BASS_ERROR_INIT, HSTREAM{0});
  // Of the callbacks only `read` is checked here, as there is no stream without it; the others are
  // passed on as they are.
  if (!procs || !procs->read || system > STREAMFILE_BUFFER) return bass_fail(BASS_ERROR_ILLPARAM, HSTREAM{0});
  return cBassStream::create(bass_user_reader(system, flags, *procs, user), flags);
}

HSTREAM BASS_AAC_StreamCreateFileUser(DWORD system, DWORD flags, const BASS_FILEPROCS* procs, void* user) {
  return BASS_StreamCreateFileUser(system, flags, procs, user);
}

// The one decoder here reads AAC already; a stream it refused is no AAC the add-on could read.
HSTREAM BASS_AAC_StreamCreateURL(const char*, DWORD, DWORD, DOWNLOADPROC*, void*) {
  return bass_fail(BASS_ERROR_FILEFORM, HSTREAM{0});
}

HSTREAM BASS_WMA_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
  // Shares the path of ordinary files, so the same checks and error codes apply.
  return BASS_StreamCreateFile(mem, file, offset, length, flags);
}

HSTREAM BASS_FX_TempoCreate(DWORD chan, DWORD flags) {
  if (!bass_initialised()) return bass_fail(BASS_ERROR_INIT, HSTREAM{0});
  // The source handle isn't checked here; it goes to cBassTempo::create as given.
  return cBassTempo::create(chan, flags);
}

BOOL BASS_StreamFree(HSTREAM handle) {
  // False covers an unknown handle and one whose freeing has already begun, so of two concurrent
  // calls one gets TRUE. The lookup spans the whole channel table, so recording handles work too.
  if (!cBassChannel::freeHandle(handle)) return bass_fail(BASS_ERROR_HANDLE, FALSE);
  return bass_ok(TRUE);
}

QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode) {
  std::shared_ptr<cBassChannel> channel = bass_channel(handle);
  // Failure is all bits set, which leaves 0 usable as a real position or size.
  if (!channel) return bass_fail(BASS_ERROR_HANDLE, static_cast<QWORD>(-1));
  return channel->filePosition(mode);
}
