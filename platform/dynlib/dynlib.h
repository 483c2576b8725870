// Libraries opened when first needed instead of at the program's start: the libraries they
// pull in, and their start-up work, stay out of the start and out of memory until used.
#pragma once

#include <dlfcn.h>

// Opens a library by its soname for the rest of the process; null when it is missing.
inline void* dynlib_open(const char* soname)
{
  return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// Looks up one function of an open library into its slot; false when it is missing.
template <typename Function>
bool dynlib_bind(void* library, const char* name, Function& slot)
{
  slot = reinterpret_cast<Function>(dlsym(library, name));
  return slot != nullptr;
}
