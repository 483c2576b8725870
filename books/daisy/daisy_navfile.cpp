/*
 * Loads a book's navigation file and its small parameter file from untrusted bytes into checked
 * structures, and writes the parameter file back. For navigation, the header is checked against
 * the file's size, then records are read in chunks, checked one by one and packed into smaller
 * records whose texts live in a store the caller passes. A failed check empties what was already
 * loaded, so the caller gets a whole book or none. Whether audio paths stay in the book's folder
 * is a separate call on the loaded records. Those records point into the text store, which must
 * outlive them.
 */
#include "books/daisy/daisy_navfile.h"

#include "app/log/sdlog.h"
#include "app/win32any/file_descriptor.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/host_stat.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/win_handles.h"
#include "platform/wince/devices.h"
#include "platform/wince/lasterror.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Records decoded per read, so that a large book is never held twice in memory.
constexpr int32_t kRecordsPerRead = 64;

// Lowest byte first, whatever the machine's byte order or the alignment of `offset`: bytes 01 02
// 00 00 give 1 + 2 x 256 = 513.
uint32_t getWord(const uint8_t* in, size_t offset)
{
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
  return bits;
}

void putWord(uint8_t* out, size_t offset, uint32_t value)
{
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

bool terminated(const uint8_t* in, size_t offset, size_t width)
{
  return std::memchr(in + offset, 0, width) != nullptr;
}

bool linkInRange(int32_t link, int32_t count) { return link >= -1 && link < count; }

}  // namespace

const char* daisy_nav_check_name(int check)
{
  switch (check) {
    case eDaisyNavOk: return "ok";
    case eDaisyNavShort: return "short or unreadable";
    case eDaisyNavVersion: return "wrong version";
    case eDaisyNavCount: return "bad record count";
    case eDaisyNavSize: return "size does not match the record count";
    case eDaisyNavHeaderField: return "bad header field";
    case eDaisyNavText: return "unterminated text";
    case eDaisyNavLink: return "link out of range";
    case eDaisyNavAudioPath: return "audio file outside the book";
    default: return "unknown";
  }
}

sDaisyNavParams daisy_params_decode(const uint8_t* data, size_t size)
{
  uint8_t bytes[DAISY_PARAMS_BYTES] = {};
  // A short file leaves the zeros above in place, and a longer one is cut at 400 bytes. With 12
  // bytes, the time and source size are read and navSize stays 0.
  std::memcpy(bytes, data, std::min(size, DAISY_PARAMS_BYTES));
  sDaisyNavParams params;
  // The high word is widened before the shift, as shifting a 32-bit value by 32 is undefined;
  // words 1 and 2 give 2 x 2^32 + 1 = 8589934593.
  params.sourceWriteTime = getWord(bytes, 0) | (static_cast<uint64_t>(getWord(bytes, 4)) << 32);
  params.sourceSize = getWord(bytes, 8);
  params.navSize = getWord(bytes, 12);
  return params;
}

void daisy_params_encode(const sDaisyNavParams& params, uint8_t (&out)[DAISY_PARAMS_BYTES])
{
  std::memset(out, 0, sizeof out);
  putWord(out, 0, static_cast<uint32_t>(params.sourceWriteTime));
  putWord(out, 4, static_cast<uint32_t>(params.sourceWriteTime >> 32));
  putWord(out, 8, params.sourceSize);
  putWord(out, 12, params.navSize);
}

// `fileSize` is that of the whole file, while `data` need hold only the header, which is all
// daisy_nav_read passes. The caller's header stays reset unless every check passes.
int daisy_nav_check_header(const uint8_t* data, uint64_t fileSize, DaisyNavHeader& header)
{
  header = DaisyNavHeader{};
  header.version = 0;
  if (fileSize < DAISY_NAV_HEADER_BYTES) return eDaisyNavShort;
  DaisyNavHeader read;
  daisy_nav_decode_header(data, read);
  if (read.version != DAISY_NAV_VERSION) return eDaisyNavVersion;
  if (read.audio_fragment_count < 0 || !daisy_nav_count_fits(static_cast<uint64_t>(read.audio_fragment_count)))
    return eDaisyNavCount;
  const uint64_t expected =
      DAISY_NAV_HEADER_BYTES + DAISY_NAV_RECORD_BYTES * static_cast<uint64_t>(read.audio_fragment_count);
  // An exact match, so extra bytes are refused too: 3 records need 512 + 3 x 1020 = 3572 bytes. It
  // also keeps a damaged count from sizing the record list beyond what the file holds.
  if (fileSize != expected) return eDaisyNavSize;
  if (read.max_depth < 0 || read.max_depth > DAISY_NAV_HEADING_LEVELS || read.total_ms < 0)
    return eDaisyNavHeaderField;
  if (!terminated(data, 24, 128) || !terminated(data, 152, 128) || !terminated(data, 280, 32)) return eDaisyNavText;
  header = read;
  return eDaisyNavOk;
}

int daisy_nav_check_record(const uint8_t* data, int32_t count, DaisyNavRecord& record)
{
  // Checked before decoding, so a failure here leaves `record` as it was; a bad link is found only
  // after it has been filled.
  if (!terminated(data, 0, 256) || !terminated(data, 520, 500)) return eDaisyNavText;
  daisy_nav_decode_record(data, record);
  for (const DaisyNavLink& link : record.links) {
    if (!linkInRange(link.prev, count) || !linkInRange(link.next, count)) return eDaisyNavLink;
  }
  return eDaisyNavOk;
}

int daisy_nav_parse(const uint8_t* data, size_t size, DaisyNavHeader& header, std::vector<DaisyNavRecord>& records)
{
  records.clear();
  int check = daisy_nav_check_header(data, size, header);
  if (check != eDaisyNavOk) return check;
  records.resize(static_cast<size_t>(header.audio_fragment_count));
  for (size_t i = 0; i < records.size() && check == eDaisyNavOk; ++i) {
    check = daisy_nav_check_record(data + DAISY_NAV_HEADER_BYTES + i * DAISY_NAV_RECORD_BYTES,
                                   header.audio_fragment_count, records[i]);
  }
  if (check == eDaisyNavOk) return check;
  records.clear();
  header = DaisyNavHeader{};
  header.version = 0;
  return check;
}

namespace {

bool audioPathWithin(std::string_view file, const std::string& prefix)
{
  // Equal length is refused as well, since that is the folder with no file name. The comparison is
  // byte for byte, so a prefix that differs in letter case or slash direction counts as outside.
  if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view rest = file.substr(prefix.size());
  if (rest.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= rest.size()) {
    // Both slash kinds split, and only a component of exactly two dots fails: "a\..\b" is refused,
    // "a..b/c" passes. After a trailing slash `start` equals the size, which gives one last empty
    // part and ends the loop.
    const size_t end = rest.find_first_of("/\\", start);
    const std::string_view part = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

template <class Record>
bool audioWithin(const std::vector<Record>& records, const std::string& bookFolder)
{
  const std::string prefix = bookFolder + "/";
  const char* checked = nullptr;
  for (const Record& record : records) {
    const char* file = record.file;
    // Records that share one kept path need it checked once.
    if (file == checked) continue;
    if (!audioPathWithin(file, prefix)) return false;
    checked = file;
  }
  return true;
}

// A decoded record in the reader's form, its texts kept in `texts`.
void compactRecord(const DaisyNavRecord& in, cDaisyNavTexts& texts, sDaisyClipRecord& out)
{
  // The texts must be copied because daisy_nav_read decodes each record into the same buffer.
  out.file = texts.path(in.file);
  out.label = texts.label(in.label);
  out.clip_begin_ms = in.clip_begin_ms;
  out.clip_end_ms = in.clip_end_ms;
  std::copy(std::begin(in.links), std::end(in.links), std::begin(out.links));
  out.offset_ms = in.offset_ms;
  out.level_mask = in.level_mask;
  out.class_index = in.class_index;
  out.page = in.page;
}

}  // namespace

bool daisy_nav_audio_within(const std::vector<DaisyNavRecord>& records, const std::string& bookFolder)
{
  return audioWithin(records, bookFolder);
}

bool daisy_nav_audio_within(const std::vector<sDaisyClipRecord>& records, const std::string& bookFolder)
{
  return audioWithin(records, bookFolder);
}

const char* cDaisyNavTexts::path(std::string_view text)
{
  // Only the latest path is remembered, so files in the order A, A, B, A are stored three times.
  // The null test comes first because a string_view cannot be made from a null pointer.
  if (m_lastPath && text == m_lastPath) return m_lastPath;
  m_lastPath = store(text);
  return m_lastPath;
}

const char* cDaisyNavTexts::label(std::string_view text)
{
  return text.empty() ? "" : store(text);
}

void cDaisyNavTexts::clear()
{
  m_blocks.clear();
  m_next = nullptr;
  m_left = 0;
  m_bytes = 0;
  // Must go with the blocks: path() would otherwise compare with, and hand out, freed memory.
  m_lastPath = nullptr;
}

const char* cDaisyNavTexts::store(std::string_view text)
{
  const size_t need = text.size() + 1;
  char* at = nullptr;
  // The limit is 4096 bytes, terminator included. A lone block leaves m_next and m_left untouched,
  // so the shared block goes on being filled even when it is no longer last in m_blocks. Growing
  // that vector moves the owning pointers, not the characters.
  if (need > kBlockBytes / 4) {
    // A long text gets its block alone, so that it does not waste the rest of a shared one.
    m_blocks.push_back(std::make_unique<char[]>(need));
    m_bytes += need;
    at = m_blocks.back().get();
  } else {
    if (need > m_left) {
      m_blocks.push_back(std::make_unique<char[]>(kBlockBytes));
      m_bytes += kBlockBytes;
      m_next = m_blocks.back().get();
      m_left = kBlockBytes;
    }
    at = m_next;
    m_next += need;
    m_left -= need;
  }
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  return at;
}

void daisy_release_freed_memory()
{
  malloc_trim(0);
}

int daisy_params_read(const std::string& path, sDaisyNavParams& params)
{
  params = sDaisyNavParams{};
  bool failureAnswer = false;
  // Queried first to tell a missing file from an unreadable one. A missing one returns 1 with zero
  // stamps, which _tryOpenNavfile then finds different from the entry file's, leading to a
  // conversion.
  if (io_query_attributes(path.c_str(), eIoReportSilent, false, &failureAnswer) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return io_error_is_missing(error) ? 1 : 0;
  }
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, path.c_str(), OPEN_EXISTING, eIoReportSilent) != 1) return 0;
  uint8_t bytes[DAISY_PARAMS_BYTES] = {};
  DWORD got = 0;
  const int status = f_read(file, bytes, sizeof bytes, &got, eIoReportSilent);
  f_close(file);
  // A short file is taken as far as it goes: an empty one means "never written".
  if (status != 1 && status != 0) return 0;
  params = daisy_params_decode(bytes, got);
  return 1;
}

bool daisy_params_write(const std::string& path, const sDaisyNavParams& params)
{
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, path.c_str(), OPEN_ALWAYS | IO_OPEN_WRITE, eIoReportSilent) != 1) {
    sdlog_error("%s: could not open parameter file '%s'", __func__, path.c_str());
    return false;
  }
  uint8_t bytes[DAISY_PARAMS_BYTES];
  daisy_params_encode(params, bytes);
  const int status = f_write(file, bytes, sizeof bytes, nullptr);
  // f_close stands first so that it runs even after a failed write; a failed close also counts as
  // failure.
  if (f_close(file) != 1 || status != 1) {
    sdlog_error("%s: could not write parameter file '%s'", __func__, path.c_str());
    return false;
  }
  return true;
}

int daisy_nav_read(const std::string& path, DaisyNavHeader& header, std::vector<sDaisyClipRecord>& records,
                   cDaisyNavTexts& texts)
{
  records.clear();
  texts.clear();
  header = DaisyNavHeader{};
  header.version = 0;
  uint64_t size = 0;
  if (get_file_size64(path, &size, eIoReportSilent, false) != 1) {
    sdlog_error("%s: could not open navigation file '%s'", __func__, path.c_str());
    return eDaisyNavShort;
  }
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, path.c_str(), OPEN_EXISTING | IO_OPEN_EXCLUSIVE, eIoReportSilent) != 1) {
    sdlog_error("%s: could not open navigation file '%s'", __func__, path.c_str());
    return eDaisyNavShort;
  }
  uint8_t head[DAISY_NAV_HEADER_BYTES];
  int check = f_read(file, head, sizeof head, nullptr, eIoReportSilent) == 1
                  ? daisy_nav_check_header(head, size, header)
                  : eDaisyNavShort;
  if (check == eDaisyNavVersion) {
    // Taken from the raw bytes because the rejected header was reset to version 0.
    sdlog_error("%s: incorrect header version: saved %d, expected %d", __func__,
                static_cast<int>(getWord(head, 0)), DAISY_NAV_VERSION);
  }
  if (check == eDaisyNavOk) {
    const int32_t count = header.audio_fragment_count;
    records.resize(static_cast<size_t>(count));
    // Holds 65280 bytes: a book of 150 records is read as 64, 64 and 22.
    std::vector<uint8_t> chunk(DAISY_NAV_RECORD_BYTES * kRecordsPerRead);
    DaisyNavRecord decoded;
    for (int32_t first = 0; first < count && check == eDaisyNavOk; first += kRecordsPerRead) {
      const int32_t n = std::min(kRecordsPerRead, count - first);
      if (f_read(file, chunk.data(), static_cast<DWORD>(n * DAISY_NAV_RECORD_BYTES), nullptr, eIoReportSilent) != 1) {
        check = eDaisyNavShort;
        break;
      }
      for (int32_t i = 0; i < n && check == eDaisyNavOk; ++i) {
        // Links are checked against the whole book's count, not the chunk's, as they may lead to a
        // record not yet read.
        check = daisy_nav_check_record(chunk.data() + i * DAISY_NAV_RECORD_BYTES, count, decoded);
        if (check == eDaisyNavOk) compactRecord(decoded, texts, records[first + i]);
      }
    }
  }
  f_close(file);
  if (check == eDaisyNavOk) return check;
  sdlog_error("%s: navigation file '%s' rejected: %s", __func__, path.c_str(), daisy_nav_check_name(check));
  // Records go before the texts they point into.
  records.clear();
  texts.clear();
  header = DaisyNavHeader{};
  header.version = 0;
  return check;
}
