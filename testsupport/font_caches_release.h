// Frees what fontconfig keeps after a drawing that used it (cairo's toy font API), so that a
// program that drew with it ends with no font memory for the leak checker to report.
#pragma once

#include <dlfcn.h>

// Releases fontconfig's configuration and caches when the library is loaded; call after every
// font user (cairo_debug_reset_static_data first) is done. Nothing when fontconfig is absent.
inline void fontconfig_release_after_drawing()
{
  void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (fontconfig == nullptr) return;
  if (auto fini = reinterpret_cast<void (*)()>(dlsym(fontconfig, "FcFini"))) fini();
  dlclose(fontconfig);
}
