// Test documents made at test time: pandoc writes Russian Markdown as DOCX, ODT, EPUB, RTF,
// HTML, FB2 or DocBook, so that the converters meet files made by another program.
#pragma once

#include <string>

// Writes `markdownUtf8` in pandoc's output `format` ("docx", "odt", "epub", "rtf", "html",
// "fb2", "docbook4" ...) to the host path; a standalone document. `extraArgs` are passed on
// (for example "--metadata title=Книга"). False, with pandoc's message in `error`, on failure.
bool pandoc_write(const std::string& markdownUtf8, const std::string& format, const std::string& hostPath,
                  const std::string& extraArgs = std::string(), std::string* error = nullptr);

// Converts the file at `sourceHostPath`, read as pandoc's input format `from` ("html" ...), to
// `format` at the host path, as pandoc_write does.
bool pandoc_write_from(const std::string& sourceHostPath, const std::string& from, const std::string& format,
                       const std::string& hostPath, const std::string& extraArgs = std::string(),
                       std::string* error = nullptr);
