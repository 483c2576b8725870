// The web client's services that the online update calls: a page fetch for the update
// description and a HEAD request for the package's size. The web client installs them at
// start-up; while the slot is empty the description cannot be read and a size request fails.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <cstdint>
#include <functional>
#include <string>

struct UpdateWebHooks {
  // GET of the URL; the body, with the HTTP status stored in `status` (0 when no answer came).
  std::function<std::string(const std::string& url, long* status)> getWebPageDefault;
  // HEAD of the URL: -1 when the request failed, 0 when the answer was not HTTP 200 or 206,
  // 1 with the size's low 32 bits in `size` (0 when the answer gave none).
  std::function<int(const std::string& url, uint32_t* size)> getHttpFileSize32;
};

// The slot of the hooks: install() at start-up, get() for a copy.
cHookSlot<UpdateWebHooks>& update_web_hooks();
