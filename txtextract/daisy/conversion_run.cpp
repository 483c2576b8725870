#include "txtextract/daisy/conversion_run.h"

#include "txtextract/daisy/daisy_texts.h"
#include "txtextract/frame/error_text.h"

#include <exception>

int daisy_run_conversion(const std::function<bool(std::string& errorText)>& body, char* errorBuffer, int errorSize)
try {
  std::string errorText;
  bool written = false;
  try {
    written = body(errorText);
  } catch (const std::exception& e) {
    errorText = daisy_exception_text(eDaisyTextException, e.what());
  } catch (...) {
    errorText = daisy_text(eDaisyTextException);
  }
  if (written) return 1;
  if (!errorText.empty()) txt_copy_error_text(errorText, errorBuffer, errorSize);
  return 0;
} catch (...) {
  // Only memory for the text itself can fail here; the conversion failed either way.
  return 0;
}
