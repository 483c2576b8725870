// Reads arbitrary bytes as a voice .ini and checks what the synthesiser relies on: the entry
// list ends with an empty name, every entry has a descriptor with its database (the file's
// contents or its path) and a load mode of the five, and a failure leaves no list.
#include "fuzz/fuzz_support.h"
#include "sapvox/voice/voice_ini.h"
#include "testsupport/cTempDeviceRoot.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Database files that lines may name, under the default folder and a PATH folder.
void prepareRoot()
{
  static const cTempDeviceRoot root;
  static const bool prepared = [] {
    root.writeFile("/voices/rur.mbr", "diphones");
    root.writeFile("/voices/rur.bnf", "grammar");
    root.writeFile("/data/x.dic", "dictionary");
    root.writeFile("/voices/empty.bin", "");
    return true;
  }();
  (void)prepared;
}

bool knownMode(uint16_t mode)
{
  return mode == BABILE_LOAD_RAM || mode == BABILE_LOAD_RAM_PROTECTED || mode == BABILE_LOAD_FILE ||
         mode == BABILE_LOAD_FILEMAP || mode == BABILE_LOAD_FILEMAP_PROTECTED;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  prepareRoot();
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  int error = 1;
  BABILE_DbEntry* entries = LoadVoiceIni(file, "\\voices\\", BABILE_LOAD_RAM, error);
  fclose(file);
  size_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  if (!entries) {
    fuzz_check(error == kVoiceIniNothing || error == kVoiceIniNoMemory ||
               (error < kVoiceIniLineError && static_cast<size_t>(kVoiceIniLineError - error) <= lines));
    return 0;
  }
  fuzz_check(error == 0);
  size_t count = 0;
  for (BABILE_DbEntry* entry = entries; entry->name[0]; ++entry, ++count) {
    fuzz_check(count < lines);
    const BABILE_DbDescriptor* descriptor = entry->descriptor;
    fuzz_check(descriptor != nullptr && descriptor->database != nullptr);
    fuzz_check(knownMode(descriptor->mode));
    const bool forced = strncmp(entry->name, "BNF", 4) == 0 || strncmp(entry->name, "IVX", 4) == 0 ||
                        strncmp(entry->name, "PHM", 4) == 0;
    if (forced) fuzz_check(descriptor->mode == BABILE_LOAD_RAM);
    // Memory modes hold a file's contents, never empty; protected modes know its size.
    if (descriptor->mode == BABILE_LOAD_RAM || descriptor->mode == BABILE_LOAD_RAM_PROTECTED)
      fuzz_check(static_cast<const char*>(descriptor->database)[0] != '\0');
    if (descriptor->mode == BABILE_LOAD_RAM_PROTECTED) fuzz_check(descriptor->size > 0);
  }
  fuzz_check(count > 0);
  freeDbEntries(entries);
  return 0;
}
