// A device root on a memory file system (tmpfs) where the host has one, for the targets that
// write an SQLite database for every input: on a disk each of SQLite's syncs would hold a run
// for milliseconds and the fuzzer would make a few runs a second.
#pragma once

#include "testsupport/cTempDeviceRoot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace fuzz_memory {

constexpr const char* kMemoryFolder = "/dev/shm";

// Points TMPDIR at the memory folder for as long as the root is being made.
class cTmpDirInMemory {
public:
  cTmpDirInMemory()
  {
    if (const char* tmp = std::getenv("TMPDIR")) m_saved = tmp;
    struct stat status {};
    if (stat(kMemoryFolder, &status) == 0 && S_ISDIR(status.st_mode) && access(kMemoryFolder, W_OK) == 0) {
      setenv("TMPDIR", kMemoryFolder, 1);
    }
  }

protected:
  void restoreTmpDir() const
  {
    if (m_saved) {
      setenv("TMPDIR", m_saved->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

private:
  std::optional<std::string> m_saved;
};

}  // namespace fuzz_memory

// AddressSanitizer keeps freed memory in a quarantine (256 MiB by default) before using it again,
// so with a database made and read for every input each allocation lands on fresh pages, and
// the page faults and the kernel's TLB flushes cost more than the conversion itself (RTF on a
// loaded machine: 33 ms of CPU a run, 12 ms with 16 MiB). A freed block stays poisoned until
// 16 MiB more have been freed, more than a run of these targets frees. Defined here once for
// each libFuzzer program that includes this header (one source each); ASAN_OPTIONS still
// overrides it. The seed runner, which holds every target and runs each seed once, keeps
// the default.
#ifndef VOCAMOR_FUZZ_SEED_RUNNER
extern "C" __attribute__((used)) const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

// A cTempDeviceRoot made in the memory folder (or where TMPDIR says when there is none).
class cFuzzMemoryRoot : private fuzz_memory::cTmpDirInMemory, public cTempDeviceRoot {
public:
  cFuzzMemoryRoot() { restoreTmpDir(); }
};
