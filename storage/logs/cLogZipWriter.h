// Writes one new zip archive of log files: each file becomes one entry named by its file
// name, deflated at the highest level. The archive must not exist yet; an archive left
// unfinished (a failure, or the writer destroyed before finish) is removed again, so a
// broken archive never stands in for the logs it was meant to hold.
#pragma once

#include <stdexcept>
#include <string>

// A failure of the zip writer: a short kind ("I/O error") and the message.
class cZipException : public std::runtime_error {
public:
  cZipException(const std::string& name, const std::string& message)
      : std::runtime_error(message), m_name(name)
  {
  }

  // The kind of failure.
  const std::string& name() const { return m_name; }

private:
  std::string m_name;
};

class cLogZipWriter {
public:
  // Creates the archive at a device path (Windows-1251); throws cZipException
  // "Bad output stream" when it exists already or cannot be created.
  explicit cLogZipWriter(const std::string& archivePath);
  ~cLogZipWriter();
  cLogZipWriter(const cLogZipWriter&) = delete;
  cLogZipWriter& operator=(const cLogZipWriter&) = delete;

  // Packs the file at a device path as the entry `entryName`; throws cZipException.
  void addFile(const std::string& path, const std::string& entryName);

  // Writes the central directory and closes the archive; throws cZipException.
  void finish();

private:
  void abandon();

  std::string m_hostPath;
  void* m_zip = nullptr;
};
