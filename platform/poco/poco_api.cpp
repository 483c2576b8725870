#include "platform/poco/poco_api.h"

#include "platform/dynlib/dynlib.h"

#include <cstdio>

const sPocoApi* poco_api()
{
  // The module is found through the program's library path, where the build and the device
  // image keep it beside the other libraries.
  static const sPocoApi* const api = []() -> const sPocoApi* {
    void* library = dynlib_open("libplatform_poco_module.so");
    if (library == nullptr) {
      std::fprintf(stderr, "poco_api: %s\n", dlerror());
      return nullptr;
    }
    static sPocoApi bound;
    if (dynlib_bind(library, "poco_module_parse_json", bound.parseJson) &&
        dynlib_bind(library, "poco_module_parse_sax", bound.parseSax) &&
        dynlib_bind(library, "poco_module_new_xml_writer", bound.newXmlWriter))
      return &bound;
    std::fprintf(stderr, "poco_api: %s\n", dlerror());
    return nullptr;
  }();
  return api;
}
