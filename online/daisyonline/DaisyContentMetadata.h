// The metadata of one book as getContentMetadata gives it; every field is the service's text
// (UTF-8), empty when the answer has none.
#pragma once

#include <string>

struct DaisyContentMetadata {
  std::string title;
  std::string identifier;
  std::string format;
  std::string language;
  std::string description;
  std::string narrator;
  std::string size;            // as sent: a decimal byte count as a rule
  std::string audioTitleUri;   // the meta "audio_title"'s content

  bool operator==(const DaisyContentMetadata&) const = default;
};
