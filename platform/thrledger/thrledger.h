// The thread ledger: every thread the program starts is registered with the source file and
// line that started it, a name and its thread id, so that a crash report can list the threads
// and tell which still run. Playback also switches the ledger's monitoring on and off around
// a stream. Thread ids are the kernel's thread ids (gettid), the ids the program log shows.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstddef>
#include <cstdint>

// Records a thread; id 0 stands for the calling thread. A later registration of the same id
// replaces the earlier one. Null source or name are kept as empty texts. FALSE only when
// the ledger is full of threads that still run.
BOOL ThrLedgerRegisterThread(const char* source, int line, const char* name, DWORD threadId);

// Switches monitoring on, as playback of a stream starts or resumes.
void ThrLedgerStart();

// Switches monitoring off; harmless when it is already off.
void ThrLedgerStop();

// Whether monitoring is on.
bool ThrLedgerIsMonitoring();

// One registered thread as the crash report lists it; longer texts are cut.
struct ThrLedgerEntry {
  DWORD threadId;
  int line;
  bool alive;               // the registered thread still runs
  uint64_t registration;    // increases with every registration: the listing's order
  char source[128];
  char name[48];
};

// Copies the registered threads in the order they were registered (the earliest `capacity`
// when there are more) and returns how many were copied. Takes no lock and allocates nothing, so a fatal-signal handler may
// call it.
size_t ThrLedgerSnapshot(ThrLedgerEntry* entries, size_t capacity);
