// The conversion front of the document navigator: running the converter of a document's
// format, deciding whether a database built earlier can be reused, and stamping a new one.
#include "documents/navigator/cDocDbNavigator.h"

#include "app/log/sdlog.h"
#include "app/win32any/win_handles.h"
#include "documents/convrows/conv_space.h"
#include "documents/front/GetDocConverter.h"
#include "documents/front/doc_converters.h"
#include "documents/sentencedb/sentence_db_full.h"
#include "documents/txt/TXT_Parser.h"
#include "platform/wince/lasterror.h"
#include "storage/sqlite/KompexSQLiteException.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace {

constexpr int kConvertConverterError = eConvertError;
constexpr int kConvertUnknownFormat = eConvertUnknownFormat;

// Runs the converter of the format as a local object; its own result mapped to the front's.
int runConverter(int formatCode, const std::string& sourcePath, const std::wstring& wideSource,
                 const std::string& dbPath, int32_t encoding, ConvProgressCallback callback,
                 void* context) {
  const sConvertJob job{sourcePath, wideSource, dbPath, encoding, callback, context};
  switch (formatCode) {
  case eDocFormatTxt: {
    TXT_Parser parser(callback, context);
    return parser.parse(sourcePath, wideSource, dbPath, encoding);
  }
  case eDocFormatRtf: return convert_rtf_document(job);
  case eDocFormatDoc: return convert_doc_document(job);
  case eDocFormatFb2: return convert_fb2_document(job);
  case eDocFormatHtm:
  case eDocFormatHtml: return convert_html_document(job);
  case eDocFormatXml: return convert_xml_document(job);
  case eDocFormatEpub: return convert_epub_document(job);
  case eDocFormatDocx: return convert_docx_document(job);
  case eDocFormatOdt: return convert_odt_document(job);
  case eDocFormatPdf: return convert_pdf_document(job);
  default:
    return kConvertUnknownFormat;
  }
}

// A database that cannot be opened: 0 (rebuild) when it simply is not there, else -1.
int unopenedResult(const std::string& dbPath) {
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return 0;
  sdlog_error("cDocDbNavigator::isConvertedDbCurrent: cannot open %s: error %u", dbPath.c_str(),
              static_cast<unsigned>(error));
  return -1;
}

// The caller's progress callback behind the free-space watch, for the converters that report
// progress instead of asking the break check. A converter's hundred comes before the pages and
// indexes are written; the caller says what it hears, and a hundred followed by a cancel
// would tell the user that the work had been done.
struct sWatchedProgress {
  static constexpr int kBeforeTheEnd = 99;
  ConvProgressCallback callback;
  void* context;

  static int call(int percent, void* self) {
    if (conv_space_exhausted_now())
      return 1;
    const auto* watched = static_cast<const sWatchedProgress*>(self);
    return watched->callback ? watched->callback(std::min(percent, kBeforeTheEnd), watched->context) : 0;
  }
};

}  // namespace

int cDocDbNavigator::convert(const std::string& sourcePath, const std::string& dbPath,
                             int32_t encoding, ConvProgressCallback callback, void* context,
                             int formatCode) {
  if (formatCode == eDocFormatNone)
    formatCode = GetDocConverter(sourcePath);
  std::wstring wideSource;
  cp1251_to_wide(sourcePath, wideSource);

  int result = kConvertConverterError;
  conv_space_reset();
  sentence_db_full_reset();
  sWatchedProgress watched{callback, context};
  // Whatever a converter raises stays here: the callers expect a result code in every case.
  try {
    result = runConverter(formatCode, sourcePath, wideSource, dbPath, encoding, sWatchedProgress::call,
                          &watched);
  } catch (const Kompex::SQLiteException& e) {
    sentence_db_note_failure(e);
    std::cout << "Exception Occured" << std::endl;
    e.print();
    sdlog_error("cDocDbNavigator::convert: %s raised a database exception", sourcePath.c_str());
  } catch (const std::exception& e) {
    std::cout << "Exception Occured: " << e.what() << std::endl;
    sdlog_error("cDocDbNavigator::convert: %s raised exception %s", sourcePath.c_str(), e.what());
  } catch (...) {
    std::cout << "Exception Occured" << std::endl;
    sdlog_error("cDocDbNavigator::convert: %s raised an unknown exception", sourcePath.c_str());
  }
  // A conversion that the card's free space stopped, or whose writes found the card full, is a
  // failure, not the user's cancel nor a success, whatever its converter made of it.
  if ((conv_space_exhausted() || sentence_db_met_full_card()) && result != eConvertUnknownFormat)
    result = kConvertConverterError;
  sdlog_message("cDocDbNavigator::convert: %s format %d encoding %d: result %d",
                sourcePath.c_str(), formatCode, static_cast<int>(encoding), result);
  return result;
}

int cDocDbNavigator::isConvertedDbCurrent(const std::string& dbPath, uint32_t expectedSize,
                                          const char* converterName, uint32_t converterVersion) {
  const HANDLE file = win_create_file_a(dbPath.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE)
    return unopenedResult(dbPath);
  uint64_t size = 0;
  const bool sized = win_seek_file(file, 0, FILE_END, &size);
  const DWORD sizeError = GetLastError();
  win_close_file(file);
  if (!sized) {
    sdlog_error("cDocDbNavigator::isConvertedDbCurrent: cannot size %s: error %u",
                dbPath.c_str(), static_cast<unsigned>(sizeError));
    return -1;
  }
  if (size == 0 || size > UINT32_MAX || size != expectedSize)
    return 0;

  cSentenceDb db;
  if (!db.open(dbPath))
    return 0;
  const bool current = db.isConverterVersionCurrent(converterName, m_firmwareBuild,
                                                    converterVersion);
  db.close();
  return current ? 1 : 0;
}

bool cDocDbNavigator::writeConverterVersion(const std::string& dbPath,
                                            const char* converterName) {
  cSentenceDb db;
  if (!db.open(dbPath)) {
    sdlog_error("cDocDbNavigator::writeConverterVersion: cannot open %s", dbPath.c_str());
    return false;
  }
  const bool written = db.writeConverterVersion(converterName, m_firmwareBuild);
  db.close();
  return written;
}
