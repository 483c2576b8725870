// Three texts that travel together: a library's title, address and type, or an outline's or a
// DAISY Online item's three attributes. Kept as the source wrote them (UTF-8).
#pragma once

#include <string>

struct TextTriple {
  std::string first;
  std::string second;
  std::string third;

  bool operator==(const TextTriple&) const = default;
};
