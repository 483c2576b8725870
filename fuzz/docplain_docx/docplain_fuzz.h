// What the docplain fuzz targets share: arbitrary bytes written as a file of one format on a
// temporary device root and parsed, with callbacks and a cancel check that may ask to stop.
// The first byte chooses the stops: low nibble, the run after which the text callback answers
// 0; high nibble, the cancel check that answers stop (0: never). Broken invariants abort:
// - a result other than 0, 1, 3 (and 8 for a PDF), or 1 without a stop asked, or a stop asked
//   and acted on without 1;
// - a run after the callbacks or the cancel check asked to stop;
// - a run that is empty or not well-formed UTF-8; a DOCX or HTML run without its tag, a PDF
//   run with a third argument; an HTML run with a blank at either end;
// - the second callback outside a PDF.
#pragma once

#include "fuzz/fuzz_support.h"
#include "platform/docplain/docplain.h"
#include "testsupport/cTempDeviceRoot.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace docplain_fuzz {

enum eFormat { eDocx, ePdf, eHtml };

inline bool wellFormedUtf8(std::string_view text)
{
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (c < 0x80) extra = 0;
    else if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    if (i + extra >= text.size() && extra > 0) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

struct cObserver {
  eFormat format;
  unsigned stopAfterRun;
  unsigned stopAtCheck;
  unsigned runs = 0;
  unsigned checks = 0;
  bool stopAsked = false;

  void run(const char* text, bool tagged, const char* tag)
  {
    fuzz_check(!stopAsked);
    fuzz_check(text != nullptr);
    const std::string_view run(text);
    fuzz_check(!run.empty() && wellFormedUtf8(run));
    fuzz_check(tagged == (format != ePdf) && (!tagged || tag != nullptr));
    if (format == eHtml) fuzz_check(run.front() != ' ' && run.back() != ' ');
  }
  int answer()
  {
    if (stopAfterRun != 0 && ++runs == stopAfterRun) stopAsked = true;
    return stopAsked ? 0 : 1;
  }

  static int first(void* context, const char* a, const char* b)
  {
    auto* self = static_cast<cObserver*>(context);
    if (self->format == ePdf) {
      fuzz_check(b == nullptr);
      self->run(a, false, nullptr);
    } else {
      self->run(b, true, a);
    }
    return self->answer();
  }
  static int second(void* context, const char* text, const char* ignored)
  {
    auto* self = static_cast<cObserver*>(context);
    fuzz_check(self->format == ePdf && ignored == nullptr);
    self->run(text, false, nullptr);
    return self->answer();
  }
  static int cancel(void* context, int percent)
  {
    auto* self = static_cast<cObserver*>(context);
    fuzz_check(percent >= -1 && percent <= 100);
    if (self->stopAsked) return 1;
    if (self->stopAtCheck != 0 && ++self->checks == self->stopAtCheck) self->stopAsked = true;
    return self->stopAsked ? 1 : 0;
  }
};

inline int parseBytes(const uint8_t* data, size_t size, eFormat format)
{
  if (size == 0) return 0;
  static const cTempDeviceRoot root;
  fuzz_quiet_log();
  const char* const path = format == eDocx ? "/External Card/fz/doc.docx"
                           : format == ePdf ? "/External Card/fz/doc.pdf"
                                            : "/External Card/fz/doc.html";
  root.writeFile(path, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  cObserver observer{format, static_cast<unsigned>(data[0] & 0x0F), static_cast<unsigned>(data[0] >> 4)};
  DocplainCallbacks callbacks{1, cObserver::first, cObserver::second, nullptr, nullptr, &observer};
  std::wstring wide;
  for (const char* c = path; *c; ++c) wide.push_back(static_cast<wchar_t>(*c));
  const int result = docplain_parse(wide.c_str(), &callbacks, cObserver::cancel, &observer);
  fuzz_check(result == eDocplainOk || result == eDocplainStopped || result == eDocplainDamaged ||
             (result == eDocplainUnsupportedPdf && format == ePdf));
  if (result == eDocplainStopped) fuzz_check(observer.stopAsked);
  return 0;
}

}  // namespace docplain_fuzz
