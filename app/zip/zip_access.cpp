#include "app/zip/zip_access.h"

#include "app/win32any/io_path.h"
#include "app/zip/zip_host_io.h"
#include "app/zip/zip_meta.h"
#include "app/zip/zip_names.h"
#include "app/zip/zip_output.h"
#include "platform/devroot/devroot.h"

#include <minizip/unzip.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kArchiveKind = 1;
constexpr size_t kPieceBytes = 16384;
constexpr size_t kMaxPathUnits = 259;
constexpr size_t kStoredNameBytes = 260;
constexpr uLong kFlagEncrypted = 0x0001;
constexpr uLong kFlagUtf8Name = 0x0800;

std::atomic<uint32_t> g_lastResult{ZIP_OK};

uint32_t finish(uint32_t result)
{
  g_lastResult.store(result, std::memory_order_relaxed);
  return result;
}

// What UnzipItem needs of an entry beyond what GetZipItem reports.
struct EntryDetails {
  ZipEntry entry;
  bool encrypted = false;
};

}  // namespace

// The reader behind one handle. No password is ever set, so an encrypted entry is refused.
struct UnzipState {
  unzFile archive = nullptr;
  int entryCount = 0;
  int currentIndex = -1;      // minizip's current entry; -1 unknown
  bool entryOpen = false;     // an entry is open for reading
  int cachedIndex = -1;
  EntryDetails cached;
  std::unique_ptr<unsigned char[]> buffer;  // the extraction buffer, made at the first use
  std::wstring base = L"\\";
};

struct ZipHandle {
  int kind = kArchiveKind;
  UnzipState* state = nullptr;
};

namespace {

uint32_t checkHandle(const ZipHandle* handle)
{
  if (handle == nullptr) return ZIP_ERR_ARGUMENT;
  if (handle->kind != kArchiveKind || handle->state == nullptr) return ZIP_ERR_KIND;
  return ZIP_OK;
}

void closeOpenEntry(UnzipState& state)
{
  if (!state.entryOpen) return;
  unzCloseCurrentFile(state.archive);
  state.entryOpen = false;
}

// Makes `index` minizip's current entry: back to the first one when it lies behind, then
// forward one at a time.
bool moveTo(UnzipState& state, int index)
{
  if (state.currentIndex < 0 || index < state.currentIndex) {
    if (unzGoToFirstFile(state.archive) != UNZ_OK) {
      state.currentIndex = -1;
      return false;
    }
    state.currentIndex = 0;
  }
  while (state.currentIndex < index) {
    if (unzGoToNextFile(state.archive) != UNZ_OK) {
      state.currentIndex = -1;
      return false;
    }
    ++state.currentIndex;
  }
  return true;
}

// Reads the current entry's directory record, local header and local extra field.
uint32_t readCurrentEntry(UnzipState& state, int index, EntryDetails& details)
{
  unz_file_info64 info{};
  char stored[kStoredNameBytes + 1] = {};
  if (unzGetCurrentFileInfo64(state.archive, &info, stored, kStoredNameBytes, nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return ZIP_ERR_LOCAL_HEADER;
  }
  stored[info.size_filename < kStoredNameBytes ? info.size_filename : kStoredNameBytes] = '\0';

  // A raw open reads and checks the local header without starting decompression.
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(state.archive, &method, &level, 1) != UNZ_OK) return ZIP_ERR_LOCAL_HEADER;
  state.entryOpen = true;
  std::vector<uint8_t> extra;
  const int extraSize = unzGetLocalExtrafield(state.archive, nullptr, 0);
  if (extraSize < 0) return ZIP_ERR_EXTRA_FIELD;
  if (extraSize > 0) {
    extra.resize(static_cast<size_t>(extraSize));
    if (unzGetLocalExtrafield(state.archive, extra.data(), static_cast<unsigned>(extraSize)) != extraSize) {
      return ZIP_ERR_EXTRA_FIELD;
    }
  }
  closeOpenEntry(state);

  ZipEntry& entry = details.entry;
  entry = ZipEntry{};
  entry.index = index;
  const std::wstring raw = zip_decode_name(stored, (info.flag & kFlagUtf8Name) != 0, ZIP_NAME_UNITS - 1);
  const std::wstring name = zip_clean_name(raw);
  std::wmemcpy(entry.name, name.c_str(), name.size() + 1);
  entry.attributes = zip_entry_attributes(static_cast<uint32_t>(info.version),
                                          static_cast<uint32_t>(info.external_fa), zip_name_is_folder(raw));
  const uint64_t dosTime = zip_dos_to_file_time(static_cast<uint32_t>(info.dosDate));
  ZipTimes times{dosTime, dosTime, dosTime};
  zip_apply_ut_field(extra.data(), extra.size(), times);
  entry.lastAccessTime = times.lastAccess;
  entry.creationTime = times.creation;
  entry.lastWriteTime = times.lastWrite;
  entry.compressedSize = static_cast<uint32_t>(info.compressed_size);
  entry.uncompressedSize = static_cast<uint32_t>(info.uncompressed_size);
  details.encrypted = (info.flag & kFlagEncrypted) != 0;
  return ZIP_OK;
}

// Moves to the entry and reads it, filling the one-entry cache.
uint32_t loadEntry(UnzipState& state, int index)
{
  if (!moveTo(state, index)) return ZIP_ERR_LOCAL_HEADER;
  state.cachedIndex = -1;
  const uint32_t result = readCurrentEntry(state, index, state.cached);
  closeOpenEntry(state);
  if (result == ZIP_OK) state.cachedIndex = index;
  return result;
}

struct OutputTarget {
  std::string hostBase;                 // the folder the components are reached from
  std::vector<std::string> folders;     // below it
  std::string fileName;                 // empty for a folder entry
};

// Where a target goes: below the base folder unless absolute, then below the device root.
// Refused (0x200) when the output path is longer than a device path may be, when a part of
// it would climb, or when it names a drive, which the device has none of.
uint32_t resolveTarget(const UnzipState& state, std::wstring_view target, bool folderEntry,
                       OutputTarget& out)
{
  const bool absolute = zip_target_absolute(target);
  if (absolute && target.size() >= 2 && target[1] == L':') return ZIP_ERR_OPEN;
  const size_t length = (absolute ? 0 : state.base.size()) + target.size();
  if (length > kMaxPathUnits) return ZIP_ERR_OPEN;
  if (!zip_target_confined(target)) return ZIP_ERR_OPEN;
  if (absolute) {
    out.hostBase = devroot_root();
  } else if (!io_host_path_w(state.base, out.hostBase)) {
    return ZIP_ERR_OPEN;
  }
  const size_t split = target.find_last_of(L"/\\");
  const std::wstring_view folderPart =
      folderEntry ? target : (split == std::wstring_view::npos ? std::wstring_view() : target.substr(0, split + 1));
  out.folders = zip_path_components(folderPart);
  if (!folderEntry) {
    const std::vector<std::string> file =
        zip_path_components(split == std::wstring_view::npos ? target : target.substr(split + 1));
    if (file.size() != 1) return ZIP_ERR_OPEN;
    out.fileName = file.front();
  }
  return ZIP_OK;
}

uint32_t writeEntry(UnzipState& state, int fd)
{
  if (!state.buffer) state.buffer = std::make_unique<unsigned char[]>(kPieceBytes);
  if (unzOpenCurrentFile(state.archive) != UNZ_OK) return ZIP_ERR_INFLATE;
  state.entryOpen = true;
  for (;;) {
    const int read = unzReadCurrentFile(state.archive, state.buffer.get(), kPieceBytes);
    if (read < 0) return ZIP_ERR_INFLATE;
    if (read > 0 && !zip_write_all(fd, state.buffer.get(), static_cast<size_t>(read))) return ZIP_ERR_WRITE;
    if (unzeof(state.archive) == 1) break;
    if (read == 0) return ZIP_ERR_INFLATE;
  }
  // The whole entry came out: a CRC that does not match is damaged data, not a success.
  state.entryOpen = false;
  return unzCloseCurrentFile(state.archive) == UNZ_OK ? ZIP_OK : ZIP_ERR_INFLATE;
}

}  // namespace

ZipHandle* ZipHandleOpen(const wchar_t* path)
{
  std::string hostPath;
  if (path == nullptr || !io_host_path_w(path, hostPath)) {
    finish(ZIP_ERR_OPEN);
    return nullptr;
  }
  zlib_filefunc64_def functions{};
  zip_fill_host_file_functions(&functions);
  const unzFile archive = unzOpen2_64(hostPath.c_str(), &functions);
  if (archive == nullptr) {
    finish(ZIP_ERR_OPEN);
    return nullptr;
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive, &global) != UNZ_OK || global.number_entry > INT_MAX) {
    unzClose(archive);
    finish(ZIP_ERR_OPEN);
    return nullptr;
  }
  auto* handle = new ZipHandle;
  handle->state = new UnzipState;
  handle->state->archive = archive;
  handle->state->entryCount = static_cast<int>(global.number_entry);
  // unzOpen leaves the first entry current.
  handle->state->currentIndex = handle->state->entryCount > 0 ? 0 : -1;
  finish(ZIP_OK);
  return handle;
}

uint32_t SetUnzipBaseDir(ZipHandle* handle, const wchar_t* folder)
{
  const uint32_t checked = checkHandle(handle);
  if (checked != ZIP_OK) return finish(checked);
  if (folder == nullptr) return finish(ZIP_ERR_ARGUMENT);
  std::wstring base(folder);
  if (base.empty() || (base.back() != L'\\' && base.back() != L'/')) base += L'\\';
  // The base is a device path like any other; a longer one could hold no output path.
  if (base.size() > kMaxPathUnits) return finish(ZIP_ERR_ARGUMENT);
  handle->state->base = base;
  return finish(ZIP_OK);
}

uint32_t GetZipItem(ZipHandle* handle, int index, ZipEntry* entry)
{
  if (entry != nullptr) {
    entry->index = 0;
    entry->name[0] = L'\0';
    entry->uncompressedSize = 0;
  }
  const uint32_t checked = checkHandle(handle);
  if (checked != ZIP_OK) return finish(checked);
  UnzipState& state = *handle->state;
  if (entry == nullptr || index < -1 || index >= state.entryCount) return finish(ZIP_ERR_ARGUMENT);
  closeOpenEntry(state);
  if (index != -1 && index == state.cachedIndex) {
    *entry = state.cached.entry;
    return finish(ZIP_OK);
  }
  if (index == -1) {
    *entry = ZipEntry{};
    entry->index = state.entryCount;
    return finish(ZIP_OK);
  }
  const uint32_t result = loadEntry(state, index);
  if (result == ZIP_OK) *entry = state.cached.entry;
  return finish(result);
}

uint32_t UnzipItem(ZipHandle* handle, int index, const wchar_t* target)
{
  const uint32_t checked = checkHandle(handle);
  if (checked != ZIP_OK) return finish(checked);
  UnzipState& state = *handle->state;
  closeOpenEntry(state);
  if (target == nullptr || index < 0 || index >= state.entryCount) return finish(ZIP_ERR_ARGUMENT);
  // The cache may answer for the entry, but reading needs it to be minizip's current one.
  if (index != -1 && index == state.cachedIndex) {
    if (!moveTo(state, index)) return finish(ZIP_ERR_LOCAL_HEADER);
  } else {
    const uint32_t loaded = loadEntry(state, index);
    if (loaded != ZIP_OK) return finish(loaded);
  }
  const EntryDetails& details = state.cached;
  const bool folderEntry = (details.entry.attributes & ZIP_ATTR_FOLDER) != 0;

  OutputTarget output;
  const uint32_t resolved = resolveTarget(state, target, folderEntry, output);
  if (resolved != ZIP_OK) return finish(resolved);
  if (folderEntry) {
    // Folders that cannot be made are not reported; a file written into one will be.
    zip_open_folder_chain(output.hostBase, output.folders);
    return finish(ZIP_OK);
  }
  // Checked before anything is created, so that a refused entry leaves no empty file.
  if (details.encrypted) return finish(ZIP_ERR_PASSWORD);

  const cZipFd folder = zip_open_folder_chain(output.hostBase, output.folders);
  if (!folder.valid()) return finish(ZIP_ERR_OPEN);
  const cZipFd file = zip_create_output_file(folder.get(), output.fileName);
  if (!file.valid()) return finish(ZIP_ERR_OPEN);
  const uint32_t written = writeEntry(state, file.get());
  closeOpenEntry(state);
  if (written != ZIP_OK) return finish(written);
  const ZipEntry& entry = details.entry;
  zip_finish_output_file(file.get(), ZipTimes{entry.lastAccessTime, entry.creationTime, entry.lastWriteTime},
                         (entry.attributes & ZIP_ATTR_READONLY) != 0);
  return finish(ZIP_OK);
}

uint32_t ZipHandleClose(ZipHandle* handle)
{
  const uint32_t checked = checkHandle(handle);
  if (checked != ZIP_OK) return finish(checked);
  UnzipState* state = handle->state;
  closeOpenEntry(*state);
  unzClose(state->archive);
  delete state;
  handle->state = nullptr;
  handle->kind = 0;
  delete handle;
  return finish(ZIP_OK);
}

uint32_t zip_last_result()
{
  return g_lastResult.load(std::memory_order_relaxed);
}
