/*
 * Looks up a file name's extension in a fixed table and answers the format code of the first
 * matching row. The whole-name and length checks come first, then the text after the last dot is
 * compared with the rows in turn. The output pointers are written only on a match, so after a 0
 * the caller's variables keep their earlier values.
 */
#include "documents/front/GetDocConverter.h"

#include <iterator>

namespace {

constexpr DocConverterInfo kConverters[] = {
    {"TXT", "TXTCONV", 2085, eDocFormatTxt},     {"RTF", "RTFCONV", 2085, eDocFormatRtf},
    {"DOC", "DOCCONV", 2085, eDocFormatDoc},     {"FB2", "FB2CONV", 2085, eDocFormatFb2},
    {"HTM", "HTMCONV", 2085, eDocFormatHtm},     {"HTML", "HTMLCONV", 2085, eDocFormatHtml},
    {"XML", "XMLCONV", 2085, eDocFormatXml},     {"EPUB", "EPUBCONV", 2085, eDocFormatEpub},
    {"DOCX", "DOCXCONV", 2085, eDocFormatDocx},  {"ODT", "ODTCONV", 2085, eDocFormatOdt},
    {"PDF", "PDFCONV", 2085, eDocFormatPdf},
};

// Only ASCII letters fold: Windows-1251 letters never occur in the table.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i]))
      return false;
  }
  return true;
}

}  // namespace

int32_t GetDocConverter(std::string_view name, const char** converterName,
                        uint32_t* converterVersion) {
  // "a.rtf" is as short as a name may be; ".txt" stops here although its extension is in the
  // table.
  constexpr size_t kShortestName = 5;
  if (equalsIgnoringAsciiCase(name, "NCC.HTML") || name.size() < kShortestName)
    return eDocFormatNone;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return eDocFormatNone;
  // For "notes." this is empty and equals no row; "/a.b/README" leaves "b/README", which equals
  // none either.
  const std::string_view extension = name.substr(dot + 1);
  for (const DocConverterInfo& row : kConverters) {
    if (!equalsIgnoringAsciiCase(extension, row.extension))
      continue;
    if (converterName)
      *converterName = row.converterName;
    if (converterVersion)
      *converterVersion = row.converterVersion;
    return row.formatCode;
  }
  return eDocFormatNone;
}
