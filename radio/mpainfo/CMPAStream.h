// Byte access for the MPEG audio parser. Every read of the parser goes through ReadBytes,
// which checks the request against the data and throws instead of reading past it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CMPAStream {
public:
  explicit CMPAStream(const char* fileName);
  virtual ~CMPAStream();
  CMPAStream(const CMPAStream&) = delete;
  CMPAStream& operator=(const CMPAStream&) = delete;

  // Number of bytes of the data.
  virtual uint32_t GetSize() const = 0;
  // Pointer to count bytes at offset, valid until the next read. With advance, offset moves
  // past them. reverse hints that the caller walks backwards (buffering ends at the bytes).
  // Throws CMPAEndOfFileException when fewer than count bytes remain.
  virtual const uint8_t* ReadBytes(uint32_t count, uint32_t& offset, bool advance, bool reverse = false) = 0;

  const char* GetFilename() const { return m_fileName.c_str(); }

private:
  std::string m_fileName;
};

// A file read through one growing buffer; refilled only when a request lies outside it.
class CMPAFileStream : public CMPAStream {
public:
  // Throws code 0 ("fopen") when the file cannot be opened.
  explicit CMPAFileStream(const char* fileName);
  ~CMPAFileStream() override;

  uint32_t GetSize() const override;
  const uint8_t* ReadBytes(uint32_t count, uint32_t& offset, bool advance, bool reverse = false) override;

private:
  static constexpr uint32_t kInitBufferSize = 1024;

  void fillBuffer(uint32_t position);

  FILE* m_file = nullptr;
  std::vector<uint8_t> m_buffer;
  uint32_t m_bufferOffset = 0;
  uint32_t m_bufferValid = 0;
  uint32_t m_size = 0;
};

// Bytes already in memory (the fuzz target and tests of hand-made headers). Not owned.
class CMPAMemoryStream : public CMPAStream {
public:
  CMPAMemoryStream(const uint8_t* data, uint32_t size, const char* name = "memory");

  uint32_t GetSize() const override { return m_size; }
  const uint8_t* ReadBytes(uint32_t count, uint32_t& offset, bool advance, bool reverse = false) override;

private:
  const uint8_t* m_data;
  uint32_t m_size;
};
