// Small archives for the zip reader's tests, written with minizip's own writer so that no
// outside tool is needed: stored or deflated entries, chosen host and attributes, DOS times,
// local extra fields ("UT" blocks), passwords and zip64 records.
#pragma once

#include <minizip/zip.h>
#include <zlib.h>

// minizip's writer names its success ZIP_OK, as the reader's header does.
#undef ZIP_OK

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ziptest {

// Version-made-by values: the host in the high byte, the zip version in the low one.
constexpr uint16_t kMadeByDos = 0x0014;
constexpr uint16_t kMadeByUnix = 0x0314;

struct Entry {
  std::string name;            // the stored bytes
  std::string data;
  int method = Z_DEFLATED;     // 0 stores
  uint32_t dosDate = 0x50AF6465;  // 2020-05-15 12:35:10
  uint16_t madeBy = kMadeByDos;
  uint32_t external = 0x20;    // archive
  std::string localExtra;
  const char* password = nullptr;
  bool zip64 = false;
  bool utf8Flag = false;
};

// An entry with the defaults above.
inline Entry item(std::string name, std::string data = "", int method = Z_DEFLATED)
{
  Entry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.method = method;
  return entry;
}

// An entry whose name is flagged as UTF-8.
inline Entry utf8Item(std::string name, std::string data)
{
  Entry entry = item(std::move(name), std::move(data));
  entry.utf8Flag = true;
  return entry;
}

// A DOS date and time (date in the high word); seconds are kept to two.
inline uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second)
{
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

inline void putLe16(std::string& out, uint32_t value)
{
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

inline void putLe32(std::string& out, uint32_t value)
{
  putLe16(out, value & 0xFFFF);
  putLe16(out, value >> 16);
}

// One extra-field block: its tag, its 16-bit length and its data.
inline std::string extraBlock(const char tag[2], const std::string& data)
{
  std::string block(tag, 2);
  putLe16(block, static_cast<uint32_t>(data.size()));
  return block + data;
}

// A "UT" block with the flags and the Unix times that follow them.
inline std::string utBlock(uint8_t flags, const std::vector<int32_t>& times)
{
  std::string data(1, static_cast<char>(flags));
  for (const int32_t t : times) putLe32(data, static_cast<uint32_t>(t));
  return extraBlock("UT", data);
}

// Writes the entries, in order, into a new archive at the host path; false on a failure.
inline bool writeZip(const std::string& hostPath, const std::vector<Entry>& entries)
{
  zipFile file = zipOpen64(hostPath.c_str(), APPEND_STATUS_CREATE);
  constexpr int kWriterOk = 0;
  if (file == nullptr) return false;
  bool ok = true;
  for (const Entry& entry : entries) {
    zip_fileinfo info{};
    info.dosDate = entry.dosDate;
    info.external_fa = entry.external;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                            static_cast<uInt>(entry.data.size()));
    ok = ok && zipOpenNewFileInZip4_64(file, entry.name.c_str(), &info,
                                       entry.localExtra.empty() ? nullptr : entry.localExtra.data(),
                                       static_cast<uInt>(entry.localExtra.size()), nullptr, 0, nullptr,
                                       entry.method, entry.method == 0 ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                       -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, entry.password, crc,
                                       entry.madeBy, entry.utf8Flag ? 0x800 : 0,
                                       entry.zip64 ? 1 : 0) == kWriterOk;
    if (ok && !entry.data.empty()) {
      ok = zipWriteInFileInZip(file, entry.data.data(), static_cast<unsigned>(entry.data.size())) == kWriterOk;
    }
    ok = ok && zipCloseFileInZip(file) == kWriterOk;
  }
  return zipClose(file, nullptr) == kWriterOk && ok;
}

}  // namespace ziptest
