// The converters of the formats other than plain text as the conversion front runs them: one
// entry per format, each building its converter once for the job, running it and answering
// the front's result code.
#pragma once

#include "documents/front/doc_types.h"

#include <cstdint>
#include <string>

// One conversion as the front hands it on.
struct sConvertJob {
  std::string sourcePath;   // Windows-1251 device path of the document
  std::wstring wideSource;  // the same path in UTF-16
  std::string dbPath;       // Windows-1251 device path of the sentence database to write
  int32_t encoding = 0;     // the format code + 128 for these formats
  ConvProgressCallback callback = nullptr;
  void* context = nullptr;
};

// Result codes of the front. Only a finished conversion answers written or unstamped.
enum eConvertResult : int {
  eConvertWritten = 0,
  eConvertCancelled = 1,       // a user stop; the rows were rolled back
  eConvertFailed = 2,          // the source or the database could not be opened
  eConvertError = 3,           // the converter failed, also by an exception (the front catches it)
  eConvertUnstamped = 4,       // written but not to be stamped
  eConvertUnknownFormat = 6,
  eConvertFailedConverter = 8,
};

// Each entry answers an eConvertResult; an exception it lets through becomes eConvertError.
int convert_rtf_document(const sConvertJob& job);
int convert_doc_document(const sConvertJob& job);
int convert_fb2_document(const sConvertJob& job);
int convert_html_document(const sConvertJob& job);  // HTM and HTML
int convert_xml_document(const sConvertJob& job);
int convert_epub_document(const sConvertJob& job);
int convert_docx_document(const sConvertJob& job);
int convert_odt_document(const sConvertJob& job);
int convert_pdf_document(const sConvertJob& job);
