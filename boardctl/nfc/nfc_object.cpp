// The reader object: made by the bring-up on kind 320, removed by the shutdown.
#include "boardctl/nfc/nfc_object.h"

#include "boardctl/boardctl/board_objects.h"
#include "boardctl/nfc/Cnfc.h"

#include <mutex>

namespace {

// Guards the pointer against an export running while the shutdown deletes the object. A
// plain pointer, not a static owner: the reader and its thread end in user_deinit, never in
// static destruction.
std::mutex g_nfcLock;
Cnfc* g_nfc = nullptr;

} // namespace

void nfc_object_create()
{
  std::lock_guard<std::mutex> guard(g_nfcLock);
  if (g_nfc == nullptr) g_nfc = new Cnfc();
}

void nfc_object_destroy()
{
  std::lock_guard<std::mutex> guard(g_nfcLock);
  delete g_nfc;
  g_nfc = nullptr;
}

bool nfc_object_start(NFC_TAG_CALLBACK callback)
{
  std::lock_guard<std::mutex> guard(g_nfcLock);
  return g_nfc != nullptr && g_nfc->Start(callback);
}

void nfc_object_stop()
{
  std::lock_guard<std::mutex> guard(g_nfcLock);
  if (g_nfc != nullptr) g_nfc->Stop();
}
