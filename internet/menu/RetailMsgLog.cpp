/*
 * Builds one trace line for the debug output: level and tag are put before the Windows-1251 text,
 * the whole is widened to UTF-16, checked for length and sent out as UTF-8.
 */
#include "internet/menu/VoiceMenuNode.h"

#include "app/text/cp1251_convert.h"
#include "app/text/debug_output.h"

namespace {

// The system debugger refuses longer lines; a fixed warning says one was dropped.
constexpr size_t kRetailLineLimit = 128;
const wchar_t kTooLongLine[] = L"TOO LONG MESSAGE FOR RETAILMSG(NKDbgPrintfW)!\r\n";

}  // namespace

const std::string kTagVoiceMenuController = "VoiceMenuController";
const std::string kTagOPDSCatalogNode = "OPDSCatalogNode";
const std::string kTagLibrariesListNode = "LibrariesListNode";
const std::string kTagInternetRadiostationNode = "InternetRadiostationNode";
const std::string kTagFMRadiostationNode = "FMRadiostationNode";
const std::string kTagImportedM3uFilesNode = "ImportedM3uFilesNode";
const std::string kTagSpeechRecognitionAPI = "SpeechRecognitionAPI";

std::wstring retailMsgLine(const std::string& tag, const char* level, const std::string& text1251)
{
  const std::string line = std::string("[") + (level != nullptr ? level : "") + "] " + tag + ": " + text1251 + "\n";
  std::wstring wide = cp1251_to_wstring(line);
  // The 1 counts the terminator: 126 characters, line feed included, still pass, while 127 make
  // 128 and give the warning.
  if (wide.size() + 1 >= kRetailLineLimit) return kTooLongLine;
  // The debugger's format "%s\r\n" follows the line's own line end.
  return wide + L"\r\n";
}

void RetailMsgLog(const std::string& tag, const char* level, const std::string& text1251)
{
  const std::string out = wstring_to_utf8(retailMsgLine(tag, level, text1251));
  // The line goes in as an argument, so a percent sign in a title is not read as a format.
  debug_output_printf(65001, false, "%s", out.c_str());
}
