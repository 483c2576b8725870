// One file of a book as getContentResources lists it.
#pragma once

#include <cstdint>
#include <string>

struct DaisyContentResource {
  std::string uri;
  std::string mimeType;
  int32_t size = 0;  // bytes; 0 when the service sent none
  std::string localURI;

  bool operator==(const DaisyContentResource&) const = default;
};
