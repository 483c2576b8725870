// Which converter turns a document into a sentence database, chosen by the file's extension,
// and the name and version that stamp the databases it builds.
#pragma once

#include <cstdint>
#include <string_view>

// One row of the format table.
struct DocConverterInfo {
  const char* extension;      // compared ignoring case
  const char* converterName;
  uint32_t converterVersion;  // the lowest firmware build whose databases are still current
  int32_t formatCode;
};

// Format codes; 0 means that no converter fits.
enum eDocFormat : int32_t {
  eDocFormatNone = 0,
  eDocFormatTxt = 1,
  eDocFormatRtf = 2,
  eDocFormatDoc = 3,
  eDocFormatFb2 = 4,
  eDocFormatHtm = 5,
  eDocFormatHtml = 6,
  eDocFormatXml = 7,
  eDocFormatEpub = 8,
  eDocFormatDocx = 9,
  eDocFormatOdt = 10,
  eDocFormatPdf = 11,
};

// The format code of a Windows-1251 file name or path by the text after its last ".", 0 for
// none (also for a DAISY book's "NCC.HTML" given as the whole name). The row's converter
// name and version are stored where their pointers are given.
int32_t GetDocConverter(std::string_view name, const char** converterName = nullptr,
                        uint32_t* converterVersion = nullptr);
