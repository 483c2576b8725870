// RTF sources converted through ConvertRtf2Txt on a temporary device root, and a progress
// callback that records what it heard and cancels when told to.
#pragma once

#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"

#include <string>
#include <string_view>
#include <vector>

namespace rtf_documents {

constexpr const char* kSource = "/External Card/doc.rtf";
constexpr const char* kDestination = "/Internal Card/RUNTIME/doc.txt";

struct Conversion {
  int result = 0;
  std::string text;  // the destination's bytes
};

// Writes `rtf` as the source and converts it; `progress` may be null.
inline Conversion convertRtf(const cTempDeviceRoot& root, std::string_view rtf, TxtRtfProgressFn progress = nullptr)
{
  root.writeFile(kSource, rtf);
  Conversion conversion;
  conversion.result = ConvertRtf2Txt(kSource, kDestination, progress, nullptr);
  conversion.text = root.readFile(kDestination);
  return conversion;
}

// Records every progress call; sets the cancel byte at the `cancelAt`-th call (1-based; 0 never).
// The callback has no user data, so one recorder is current at a time.
class cProgressRecorder {
public:
  explicit cProgressRecorder(int cancelAt = 0) : m_cancelAt(cancelAt) { current() = this; }
  ~cProgressRecorder() { current() = nullptr; }
  cProgressRecorder(const cProgressRecorder&) = delete;
  cProgressRecorder& operator=(const cProgressRecorder&) = delete;

  static void callback(int percent, unsigned char* cancel, int, int)
  {
    cProgressRecorder* self = current();
    if (*cancel != 0) self->m_cancelByteWasSet = true;
    self->m_percents.push_back(percent);
    if (static_cast<int>(self->m_percents.size()) == self->m_cancelAt) *cancel = 1;
  }

  const std::vector<int>& percents() const { return m_percents; }
  // Whether a call came with the cancel byte already set.
  bool cancelByteWasSet() const { return m_cancelByteWasSet; }

private:
  static cProgressRecorder*& current()
  {
    static cProgressRecorder* recorder = nullptr;
    return recorder;
  }

  const int m_cancelAt;
  std::vector<int> m_percents;
  bool m_cancelByteWasSet = false;
};

}  // namespace rtf_documents
