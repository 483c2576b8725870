/*
 * Holds the message table and the constructors of the parser's exceptions; a code is used directly
 * as an index into the table.
 */
#include "radio/mpainfo/CMPAException.h"

namespace {

// The order must match the values of CMPAException::Code, so a new code needs its text at the same
// position.
const char* const kMessages[] = {
    "Can't open the file.",
    "Can't set file position.",
    "Can't read from file.",
    "No VBR Header found.",
    "Incomplete VBR Header.",
    "No frame found within tolerance range.",
    "No frame found before end of file was reached.",
    "Header corrupt",
    "Free Bitrate currently not supported",
    "Incompatible Header",
    "Corrupt Lyrics3 Tag",
};

}  // namespace

CMPAException::CMPAException(int errorId, const char* fileName, const char* functionName, bool fileError)
    : m_errorId(errorId),
      m_fileError(fileError),
      m_hasFileName(fileName != nullptr),
      m_hasFunctionName(functionName != nullptr),
      m_fileName(fileName != nullptr ? fileName : ""),
      m_functionName(functionName != nullptr ? functionName : "")
{
}

CMPAException::~CMPAException() = default;

const char* CMPAException::GetErrorDescription() const
{
  // The table has 11 entries, so codes 0 to 10 pass.
  if (m_errorId < 0 || m_errorId >= static_cast<int>(sizeof(kMessages) / sizeof(kMessages[0]))) return "";
  return kMessages[m_errorId];
}

CMPAEndOfFileException::CMPAEndOfFileException(const char* fileName) : CMPAException(eEndOfFile, fileName) {}
