// The one error type of the MPEG audio parser: a code out of a fixed table, the file it
// concerns and, for file errors, the stdio function that failed.
#pragma once

#include <string>

class CMPAException {
public:
  enum Code {
    eErrOpenFile = 0,
    eErrSetPosition = 1,
    eErrReadFile = 2,
    eNoVBRHeader = 3,
    eIncompleteVBRHeader = 4,
    eNoFrameInTolerance = 5,
    eEndOfFile = 6,
    eHeaderCorrupt = 7,
    eFreeBitrate = 8,
    eIncompatibleHeader = 9,
    eCorruptLyricsTag = 10,
  };

  // fileName and functionName may be null; both are copied.
  CMPAException(int errorId, const char* fileName, const char* functionName = nullptr, bool fileError = false);
  CMPAException(const CMPAException&) = default;
  CMPAException& operator=(const CMPAException&) = default;
  virtual ~CMPAException();

  int GetErrorID() const { return m_errorId; }
  bool IsFileError() const { return m_fileError; }
  // Null when none was given.
  const char* GetFileName() const { return m_hasFileName ? m_fileName.c_str() : nullptr; }
  const char* GetFunctionName() const { return m_hasFunctionName ? m_functionName.c_str() : nullptr; }
  // The fixed message of the code; an empty text for a code outside the table.
  const char* GetErrorDescription() const;

private:
  int m_errorId;
  bool m_fileError;
  bool m_hasFileName;
  bool m_hasFunctionName;
  std::string m_fileName;
  std::string m_functionName;
};

// Thrown when fewer bytes than asked for remain in the stream.
class CMPAEndOfFileException : public CMPAException {
public:
  explicit CMPAEndOfFileException(const char* fileName);
};
