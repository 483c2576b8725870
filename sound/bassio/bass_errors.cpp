/*
 * Turns the audio library's numeric error codes into the names of their constants and writes
 * failure lines that carry both. The lookup walks a constant table from the top, so it needs no
 * set-up, and it returns pointers to string literals that stay valid for the whole run. The
 * logging helper asks the library for the last error itself, so call it straight after the failing
 * call, before another BASS call on that thread replaces the code.
 */
#include "sound/bassio/bass_errors.h"

#include "app/log/sdlog.h"
#include "platform/bass/bass.h"

namespace {

struct sErrorName {
  int code;
  const char* name;
};

// Each row pairs a constant with its own spelling; a code without a row gets the fallback text,
// never null.
constexpr sErrorName kErrorNames[] = {
    {BASS_OK, "BASS_OK"},
    {BASS_ERROR_MEM, "BASS_ERROR_MEM"},
    {BASS_ERROR_FILEOPEN, "BASS_ERROR_FILEOPEN"},
    {BASS_ERROR_DRIVER, "BASS_ERROR_DRIVER"},
    {BASS_ERROR_BUFLOST, "BASS_ERROR_BUFLOST"},
    {BASS_ERROR_HANDLE, "BASS_ERROR_HANDLE"},
    {BASS_ERROR_FORMAT, "BASS_ERROR_FORMAT"},
    {BASS_ERROR_POSITION, "BASS_ERROR_POSITION"},
    {BASS_ERROR_INIT, "BASS_ERROR_INIT"},
    {BASS_ERROR_START, "BASS_ERROR_START"},
    {BASS_ERROR_ALREADY, "BASS_ERROR_ALREADY"},
    {BASS_ERROR_NOCHAN, "BASS_ERROR_NOCHAN"},
    {BASS_ERROR_ILLTYPE, "BASS_ERROR_ILLTYPE"},
    {BASS_ERROR_ILLPARAM, "BASS_ERROR_ILLPARAM"},
    {BASS_ERROR_NO3D, "BASS_ERROR_NO3D"},
    {BASS_ERROR_NOEAX, "BASS_ERROR_NOEAX"},
    {BASS_ERROR_DEVICE, "BASS_ERROR_DEVICE"},
    {BASS_ERROR_NOPLAY, "BASS_ERROR_NOPLAY"},
    {BASS_ERROR_FREQ, "BASS_ERROR_FREQ"},
    {BASS_ERROR_NOTFILE, "BASS_ERROR_NOTFILE"},
    {BASS_ERROR_NOHW, "BASS_ERROR_NOHW"},
    {BASS_ERROR_EMPTY, "BASS_ERROR_EMPTY"},
    {BASS_ERROR_NONET, "BASS_ERROR_NONET"},
    {BASS_ERROR_CREATE, "BASS_ERROR_CREATE"},
    {BASS_ERROR_NOFX, "BASS_ERROR_NOFX"},
    {BASS_ERROR_NOTAVAIL, "BASS_ERROR_NOTAVAIL"},
    {BASS_ERROR_DECODE, "BASS_ERROR_DECODE"},
    {BASS_ERROR_DX, "BASS_ERROR_DX"},
    {BASS_ERROR_TIMEOUT, "BASS_ERROR_TIMEOUT"},
    {BASS_ERROR_FILEFORM, "BASS_ERROR_FILEFORM"},
    {BASS_ERROR_SPEAKER, "BASS_ERROR_SPEAKER"},
    {BASS_ERROR_VERSION, "BASS_ERROR_VERSION"},
    {BASS_ERROR_CODEC, "BASS_ERROR_CODEC"},
    {BASS_ERROR_ENDED, "BASS_ERROR_ENDED"},
    {BASS_ERROR_BUSY, "BASS_ERROR_BUSY"},
    {BASS_ERROR_UNKNOWN, "BASS_ERROR_UNKNOWN"},
};

}  // namespace

const char* Bass_ErrorCodeName(int code)
{
  for (const sErrorName& entry : kErrorNames) {
    if (entry.code == code) return entry.name;
  }
  return "BASS_ERROR UNDOCUMENTED";
}

void Bass_LogFailure(const char* where, const char* call)
{
  // Read once, so that the number and the name in the line describe the same error.
  const int code = BASS_ErrorGetCode();
  sdlog_error("%s: %s failed (code %d '%s')", where, call, code, Bass_ErrorCodeName(code));
}
