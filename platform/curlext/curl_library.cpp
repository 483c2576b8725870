// The curl_* functions of the program, forwarded to libcurl opened on the first call.
#include "platform/curlext/curl_library.h"

#include "platform/dynlib/dynlib.h"

#include <curl/curl.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace {

// One pointer per forwarded libcurl function. decltype takes only the type from curl.h, so calls
// are checked against the real signatures without a link to libcurl.
struct sCurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_escape) easy_escape;
  decltype(&::curl_free) free_memory;
  decltype(&::curl_getdate) getdate;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_setopt) multi_setopt;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_timeout) multi_timeout;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
};

// Lets one caller run loadCurl while the others wait. A load that ends without libcurl spends the
// flag too, so it is not tried again.
std::once_flag g_curlLoadOnce;
// Written once inside g_curlLoadOnce; null when libcurl is unusable.
const sCurlApi* g_curlApi = nullptr;
// The table while the loading thread runs libcurl's global init: libcurl's own calls of its
// public functions land here too (this library's definitions come first in the lookup), and
// must not wait for the load they are part of.
thread_local const sCurlApi* t_curlLoading = nullptr;

// curl_global_init before the load: its flags, applied when libcurl is opened.
std::mutex g_curlInitLock;
// Set once the load has taken the stored flags, also when libcurl proved unusable; from then on
// curl_global_init forwards instead of storing.
bool g_curlLoaded = false;
// Needed beside the flags because 0 is itself a valid flags value.
bool g_curlInitPending = false;
long g_curlInitFlags = 0;

// Stops at the first function that cannot be bound, so true means the whole table is filled. A
// function added to sCurlApi must be bound here too, or its pointer stays null.
bool bindCurlApi(void* library, sCurlApi& api)
{
  return dynlib_bind(library, "curl_global_init", api.global_init) &&
         dynlib_bind(library, "curl_easy_init", api.easy_init) &&
         dynlib_bind(library, "curl_easy_setopt", api.easy_setopt) &&
         dynlib_bind(library, "curl_easy_perform", api.easy_perform) &&
         dynlib_bind(library, "curl_easy_getinfo", api.easy_getinfo) &&
         dynlib_bind(library, "curl_easy_reset", api.easy_reset) &&
         dynlib_bind(library, "curl_easy_cleanup", api.easy_cleanup) &&
         dynlib_bind(library, "curl_easy_strerror", api.easy_strerror) &&
         dynlib_bind(library, "curl_easy_escape", api.easy_escape) && dynlib_bind(library, "curl_free", api.free_memory) &&
         dynlib_bind(library, "curl_getdate", api.getdate) &&
         dynlib_bind(library, "curl_slist_append", api.slist_append) &&
         dynlib_bind(library, "curl_slist_free_all", api.slist_free_all) &&
         dynlib_bind(library, "curl_multi_init", api.multi_init) &&
         dynlib_bind(library, "curl_multi_setopt", api.multi_setopt) &&
         dynlib_bind(library, "curl_multi_add_handle", api.multi_add_handle) &&
         dynlib_bind(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
         dynlib_bind(library, "curl_multi_perform", api.multi_perform) &&
         dynlib_bind(library, "curl_multi_poll", api.multi_poll) &&
         dynlib_bind(library, "curl_multi_wakeup", api.multi_wakeup) &&
         dynlib_bind(library, "curl_multi_timeout", api.multi_timeout) &&
         dynlib_bind(library, "curl_multi_info_read", api.multi_info_read) &&
         dynlib_bind(library, "curl_multi_cleanup", api.multi_cleanup);
}

// Opens libcurl, binds the table, applies a stored global init and publishes the table last. On
// failure g_curlApi stays null, which the forwarders turn into their error results.
void loadCurl(const char* soname)
{
  void* library = dynlib_open(soname);
  // Read straight after the failing call, because dlerror reports the most recent error and then
  // clears it.
  const char* reason = library ? nullptr : dlerror();
  // Never destroyed: transfers may run on other threads while the process ends.
  static sCurlApi table{};
  if (library && !bindCurlApi(library, table)) {
    reason = dlerror();
    // A partly bound table counts as no library at all.
    library = nullptr;
  }
  bool initPending = false;
  long initFlags = 0;
  {
    // Marking the load and taking the flags share one lock, so a concurrent curl_global_init
    // either gets its flags in here or sees g_curlLoaded and forwards them itself. The lock ends
    // before libcurl's own init runs, which may call back into this library.
    std::lock_guard guard(g_curlInitLock);
    g_curlLoaded = true;
    initPending = g_curlInitPending;
    initFlags = g_curlInitFlags;
  }
  if (!library) {
    curlext_tell_failure(std::string("libcurl unusable (") + soname + "): " + (reason ? reason : "no reason given"));
    return;
  }
  // From here on this thread's curl_* calls get the table directly; otherwise they would enter
  // call_once from inside its own callable and deadlock.
  t_curlLoading = &table;
  if (initPending) table.global_init(initFlags);
  t_curlLoading = nullptr;
  // Set last: threads waiting in call_once return only after this, and so find libcurl already
  // initialised.
  g_curlApi = &table;
}

// Gives the forwarders their table, or null when libcurl is unusable. The loading check has to
// come before call_once.
const sCurlApi* curlApi()
{
  if (t_curlLoading) return t_curlLoading;
  std::call_once(g_curlLoadOnce, loadCurl, kCurlextLibcurlSoname);
  return g_curlApi;
}

// The one argument of a setopt call, read by the type its option's number range stands for.
struct sCurlOptionValue {
  enum eKind { eLong, ePointer, eOffset, eUnknown } kind = eUnknown;
  long number = 0;
  void* pointer = nullptr;
  curl_off_t offset = 0;
};

// A variadic argument carries no type, so the option's number decides. libcurl numbers its options
// from a base per type: CURLOPT_VERBOSE is 41 and reads a long, CURLOPT_DEBUGFUNCTION is 20094 and
// reads a pointer. A number outside the ranges reads nothing and stays eUnknown.
sCurlOptionValue takeCurlOptionValue(int option, va_list& args)
{
  sCurlOptionValue value;
  if (option >= CURLOPTTYPE_LONG && option < CURLOPTTYPE_OBJECTPOINT) {
    value.kind = sCurlOptionValue::eLong;
    value.number = va_arg(args, long);
  } else if (option >= CURLOPTTYPE_OBJECTPOINT && option < CURLOPTTYPE_OFF_T) {
    // Object and function pointers alike.
    value.kind = sCurlOptionValue::ePointer;
    value.pointer = va_arg(args, void*);
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    value.kind = sCurlOptionValue::eOffset;
    value.offset = va_arg(args, curl_off_t);
  } else if (option >= CURLOPTTYPE_BLOB && option < CURLOPTTYPE_BLOB + 10000) {
    // Blob options take the address of a curl_blob, so they travel like other pointers.
    value.kind = sCurlOptionValue::ePointer;
    value.pointer = va_arg(args, void*);
  }
  return value;
}

// One setopt call forwarded with its argument as the option's range types it: `unknown` when no
// range covers the option, `failed` without libcurl.
template <typename Code, typename Setopt, typename Handle, typename Option>
Code forwardCurlOption(Setopt sCurlApi::*setopt, Handle handle, Option option, va_list& args, Code unknown,
                       Code failed)
{
  // The argument is typed before libcurl is opened, so an unknown option is refused without
  // causing a load.
  const sCurlOptionValue value = takeCurlOptionValue(option, args);
  if (value.kind == sCurlOptionValue::eUnknown) return unknown;
  const sCurlApi* api = curlApi();
  if (!api) return failed;
  // Separate calls because libcurl reads its variadic argument by type again: the value must go
  // out as exactly the long, curl_off_t or pointer that came in.
  switch (value.kind) {
  case sCurlOptionValue::eLong:
    return (api->*setopt)(handle, option, value.number);
  case sCurlOptionValue::eOffset:
    return (api->*setopt)(handle, option, value.offset);
  default:
    return (api->*setopt)(handle, option, value.pointer);
  }
}

}  // namespace

bool curlext_open_libcurl(const char* soname)
{
  // Reached from within the load itself, when the table is already bound; call_once would deadlock
  // here.
  if (t_curlLoading) return true;
  std::call_once(g_curlLoadOnce, loadCurl, soname);
  return g_curlApi != nullptr;
}

// Before the load this only stores the flags and reports success, so a global init at program
// start does not open libcurl. A repeated early call replaces the stored flags.
CURLcode curl_global_init(long flags)
{
  {
    std::lock_guard guard(g_curlInitLock);
    if (!g_curlLoaded) {
      g_curlInitPending = true;
      g_curlInitFlags = flags;
      return CURLE_OK;
    }
  }
  // g_curlLoaded is set before the load is finished, so this may still wait for the loading
  // thread.
  const sCurlApi* api = curlApi();
  return api ? api->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
  const sCurlApi* api = curlApi();
  return api ? api->easy_init() : nullptr;
}

// The names in parentheses: curl.h may make the checked ones function-like macros (GCC, C).
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...)
{
  va_list args;
  va_start(args, option);
  const CURLcode code =
      forwardCurlOption(&sCurlApi::easy_setopt, handle, option, args, CURLE_UNKNOWN_OPTION, CURLE_FAILED_INIT);
  va_end(args);
  return code;
}

CURLcode curl_easy_perform(CURL* handle)
{
  const sCurlApi* api = curlApi();
  return api ? api->easy_perform(handle) : CURLE_FAILED_INIT;
}

CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...)
{
  va_list args;
  va_start(args, info);
  // A getinfo target is a pointer whatever the info's type, so one void* read fits them all and is
  // passed on as it came.
  void* out = va_arg(args, void*);
  va_end(args);
  const sCurlApi* api = curlApi();
  return api ? api->easy_getinfo(handle, info, out) : CURLE_FAILED_INIT;
}

void curl_easy_reset(CURL* handle)
{
  // Returning before curlApi keeps a call on a null handle from opening libcurl for nothing; the
  // cleanup and free functions do the same.
  if (!handle) return;
  if (const sCurlApi* api = curlApi()) api->easy_reset(handle);
}

void curl_easy_cleanup(CURL* handle)
{
  if (!handle) return;
  if (const sCurlApi* api = curlApi()) api->easy_cleanup(handle);
}

const char* curl_easy_strerror(CURLcode code)
{
  if (const sCurlApi* api = curlApi()) return api->easy_strerror(code);
  // libcurl's own texts of the codes a missing library can give.
  switch (code) {
  case CURLE_OK:
    return "No error";
  case CURLE_UNKNOWN_OPTION:
    return "An unknown option was passed in to libcurl";
  case CURLE_FAILED_INIT:
    return "Failed initialization";
  default:
    return "Unknown error";
  }
}

char* curl_easy_escape(CURL* handle, const char* text, int length)
{
  const sCurlApi* api = curlApi();
  // The text comes from libcurl's allocator and has to go back through curl_free.
  return api ? api->easy_escape(handle, text, length) : nullptr;
}

void curl_free(void* pointer)
{
  // Only libcurl hands out what is freed here.
  if (!pointer) return;
  if (const sCurlApi* api = curlApi()) api->free_memory(pointer);
}

time_t curl_getdate(const char* text, const time_t* unused)
{
  const sCurlApi* api = curlApi();
  // -1 is also libcurl's answer to a date it cannot read, so callers need no extra case.
  return api ? api->getdate(text, unused) : -1;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
  const sCurlApi* api = curlApi();
  // Null is libcurl's own sign of a failed append; the old list is then unchanged and still the
  // caller's to free.
  return api ? api->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
  if (!list) return;
  if (const sCurlApi* api = curlApi()) api->slist_free_all(list);
}

CURLM* curl_multi_init()
{
  const sCurlApi* api = curlApi();
  return api ? api->multi_init() : nullptr;
}

CURLMcode(curl_multi_setopt)(CURLM* multi, CURLMoption option, ...)
{
  va_list args;
  va_start(args, option);
  // Multi options use the same number ranges as easy ones, so one template serves both with
  // different error codes.
  const CURLMcode code =
      forwardCurlOption(&sCurlApi::multi_setopt, multi, option, args, CURLM_UNKNOWN_OPTION, CURLM_INTERNAL_ERROR);
  va_end(args);
  return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
{
  const sCurlApi* api = curlApi();
  return api ? api->multi_add_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
  const sCurlApi* api = curlApi();
  return api ? api->multi_remove_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
  const sCurlApi* api = curlApi();
  if (api) return api->multi_perform(multi, running);
  // Zero lets a loop that waits for running transfers end even if it ignores the result.
  if (running) *running = 0;
  return CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int extraCount, int timeoutMs, int* ready)
{
  const sCurlApi* api = curlApi();
  if (api) return api->multi_poll(multi, extra, extraCount, timeoutMs, ready);
  if (ready) *ready = 0;
  return CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
  const sCurlApi* api = curlApi();
  return api ? api->multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_timeout(CURLM* multi, long* timeoutMs)
{
  const sCurlApi* api = curlApi();
  if (api) return api->multi_timeout(multi, timeoutMs);
  // -1 is libcurl's value for no timeout being set.
  if (timeoutMs) *timeoutMs = -1;
  return CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
  const sCurlApi* api = curlApi();
  if (api) return api->multi_info_read(multi, queued);
  // With null and an empty queue, a loop that drains messages stops at once.
  if (queued) *queued = 0;
  return nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
  // Null gets the code libcurl itself gives for a bad handle, without a load.
  if (!multi) return CURLM_BAD_HANDLE;
  const sCurlApi* api = curlApi();
  return api ? api->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}
