// What the crash report reads of the process from /proc and the file system with system calls
// only (no heap, no stdio): the loaded modules and memory regions, a folder's entries and a
// thread's priority, and the plain write that the report and the log's crash flush use.
// Results live in fixed tables that the caller provides.
#pragma once

#include <cstddef>
#include <cstdint>

// One loaded file: the lowest and highest address mapped from it.
struct CrashModule {
  uint64_t base;
  uint64_t end;
  char path[256];   // UTF-8, cut at 255 bytes
};

// One mapping of the address space and the module it belongs to (-1: none).
struct CrashRegion {
  uint64_t start;
  uint64_t end;
  int module;
};

// The modules and regions of this process.
struct CrashMaps {
  static constexpr size_t kModules = 512;
  static constexpr size_t kRegions = 4096;
  CrashModule modules[kModules];
  CrashRegion regions[kRegions];
  size_t moduleCount;
  size_t regionCount;
};

// Reads /proc/self/maps into `maps`, modules sorted by base; the errno on failure, else 0.
int crash_read_maps(CrashMaps& maps);

// The region holding the address, or null.
const CrashRegion* crash_find_region(const CrashMaps& maps, uint64_t address);

// The module whose address range holds the address, or null.
const CrashModule* crash_find_module(const CrashMaps& maps, uint64_t address);

// The file part of a module's path.
const char* crash_module_name(const CrashModule& module);

// One folder entry.
struct CrashDirEntry {
  char name[256];   // UTF-8
  bool folder;
};

// The outcome of a folder listing: errno of the open (0: opened) and of the reading.
struct CrashDirResult {
  int openError;
  int readError;
  size_t count;
};

// Lists a host folder without "." and "..", sorted by name, at most `capacity` entries.
CrashDirResult crash_read_dir(const char* hostFolder, CrashDirEntry* entries, size_t capacity);

// The kernel's scheduling priority of a thread of this process; 0 when it cannot be read.
long crash_thread_priority(const char* threadId);

// Writes all bytes, retrying short and interrupted writes; stops at the first error.
void crash_write_all(int fd, const char* data, size_t size);
