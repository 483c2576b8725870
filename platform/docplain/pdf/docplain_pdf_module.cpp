#include "platform/docplain/pdf/docplain_pdf_module.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// A file up to this size is read whole and parsed from memory: poppler reads a file 256 bytes
// at a time, one system call each, and goes back over the same parts many times. A larger one
// is read from the file, so that memory stays bounded.
constexpr long kInMemoryBytes = 32L << 20;

void quietPopplerModule(const std::string&, void*) {}

poppler::document* loadDocument(const char* hostPath)
{
  std::FILE* file = std::fopen(hostPath, "rb");
  if (file == nullptr) return nullptr;
  poppler::byte_array bytes;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size >= 0 && size <= kInMemoryBytes && std::fseek(file, 0, SEEK_SET) == 0) {
    bytes.resize(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  }
  std::fclose(file);
  // The document keeps the bytes (they are swapped into it).
  if (!bytes.empty()) return poppler::document::load_from_data(&bytes);
  return poppler::document::load_from_file(hostPath);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int docplain_pdf_open(const char* hostPath, void** document, int* pages)
{
  // poppler writes its complaints about damaged files to standard error otherwise.
  static std::once_flag quiet;
  std::call_once(quiet, [] { poppler::set_debug_error_function(quietPopplerModule, nullptr); });
  std::unique_ptr<poppler::document> doc(loadDocument(hostPath));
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
