#include "platform/docplain/pdf/docplain_pdf_module.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

void quietPopplerModule(const std::string&, void*) {}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int docplain_pdf_open(const char* hostPath, void** document, int* pages)
{
  // poppler writes its complaints about damaged files to standard error otherwise.
  static std::once_flag quiet;
  std::call_once(quiet, [] { poppler::set_debug_error_function(quietPopplerModule, nullptr); });
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(hostPath));
  if (!doc) return eDocplainPdfDamaged;
  if (doc->is_locked()) return eDocplainPdfLocked;
  *pages = doc->pages();
  *document = doc.release();
  return eDocplainPdfOpened;
}

__attribute__((visibility("default"))) int docplain_pdf_page_text(void* document, int index, char** text,
                                                                  size_t* length)
{
  auto* doc = static_cast<poppler::document*>(document);
  std::unique_ptr<poppler::page> page(doc->create_page(index));
  if (!page) return 0;
  const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
  char* copy = static_cast<char*>(std::malloc(utf8.size() + 1));
  if (copy == nullptr) return 0;
  if (!utf8.empty()) std::memcpy(copy, utf8.data(), utf8.size());
  copy[utf8.size()] = '\0';
  *text = copy;
  *length = utf8.size();
  return 1;
}

__attribute__((visibility("default"))) void docplain_pdf_free_text(char* text)
{
  std::free(text);
}

__attribute__((visibility("default"))) void docplain_pdf_close(void* document)
{
  delete static_cast<poppler::document*>(document);
}
}
