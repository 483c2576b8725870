// Where an XML document begins. Servers, editors and conversion tools put white space or a
// UTF-8 byte-order mark before the declaration now and then; a declaration anywhere but at the
// very start is an error to every parser, so each parse of the program passes them over here
// first: libxml2's reads through xmlReadDocument, the line-by-line and in-memory SAX parses of
// this folder, and the streams handed to POCO's SAX parser through xmlSkipDocumentStart.
// Header-only, so that every library that parses XML can use it without linking another.
#pragma once

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

namespace xml_document_start_detail {

inline bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace xml_document_start_detail

// The offset of the first byte after any UTF-8 byte-order marks and white space at the start of
// `size` bytes. A UTF-16 or UCS-4 document keeps its own mark and is not touched.
inline size_t xmlDocumentStart(const char* data, size_t size)
{
  size_t at = 0;
  for (;;) {
    if (size - at >= 3 && static_cast<uint8_t>(data[at]) == 0xEF && static_cast<uint8_t>(data[at + 1]) == 0xBB &&
        static_cast<uint8_t>(data[at + 2]) == 0xBF) {
      at += 3;
    } else if (at < size && xml_document_start_detail::isBlank(data[at])) {
      ++at;
    } else {
      return at;
    }
  }
}

inline size_t xmlDocumentStart(const std::string& text) { return xmlDocumentStart(text.data(), text.size()); }

// Reads past the byte-order marks and white space at the stream's start. A byte 0xEF that does
// not begin a mark is read too: no XML document starts with it.
inline void xmlSkipDocumentStart(std::istream& stream)
{
  std::streambuf* buffer = stream.rdbuf();
  if (buffer == nullptr) return;
  for (;;) {
    const int c = buffer->sgetc();
    if (c == std::char_traits<char>::eof()) return;
    if (xml_document_start_detail::isBlank(c)) {
      buffer->sbumpc();
    } else if (c == 0xEF) {
      buffer->sbumpc();
      if (buffer->sgetc() != 0xBB) return;
      buffer->sbumpc();
      if (buffer->sgetc() != 0xBF) return;
      buffer->sbumpc();
    } else {
      return;
    }
  }
}

// libxml2's xmlReadMemory from the document's start; null for a text longer than libxml2 reads
// from memory, as for a document that does not parse.
inline xmlDocPtr xmlReadDocument(const char* data, size_t size, const char* url, const char* encoding, int options)
{
  const size_t start = xmlDocumentStart(data, size);
  if (size - start > static_cast<size_t>(INT32_MAX)) return nullptr;
  return xmlReadMemory(data + start, static_cast<int>(size - start), url, encoding, options);
}

inline xmlDocPtr xmlReadDocument(const std::string& text, const char* url, const char* encoding, int options)
{
  return xmlReadDocument(text.data(), text.size(), url, encoding, options);
}
