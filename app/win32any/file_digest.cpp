/*
 * Computes MD5 digests by feeding a file to the hash in small blocks. CalculateFileMD5 and
 * CalculateDocumentMD5 share digestBlocks, which adds to a context that its caller initialises
 * before and finalises after. md5_file_hex reads through a standard stream on the translated host
 * path instead.
 */
#include "app/win32any/file_digest.h"

#include "app/utils/md5.h"
#include "app/win32any/file_descriptor.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/io_path.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_handles.h"

#include <cstring>
#include <fstream>

namespace {

// Digests the file's first `blockLimit` 1024-byte blocks (-1: all) into `context`; as
// CalculateFileMD5.
int digestBlocks(const char* path, Md5Context& context, int blockLimit)
{
  FileDescriptor* file = nullptr;
  const int opened = f_open_a(&file, path, OPEN_EXISTING, eIoReportQuietMissing);
  if (opened < 1) return opened;
  char block[1024];
  // Starts as success so that f_close_status can still replace it with the class of a close
  // failure.
  int status = 1;
  for (;;) {
    DWORD got = 0;
    // Any failed read ends the digest as a failure: a soft one took no data either, so the
    // digest could not stand for the file.
    if (!win_read_file(file->handle, block, sizeof block, &got)) {
      io_report_win32_error(file->path.c_str(), eIoReportQuietNoData, nullptr, "ReadFile",
                            file->log);
      status = 0;
      break;
    }
    // The limit is tested after the read, so a limit of 64 hashes 65536 bytes and drops a 65th
    // block if there is one. A limit of -1 is not counted down and so does not reach 0.
    if (got == 0 || blockLimit == 0) break;
    md5_update(context, block, got);
    if (blockLimit > 0) --blockLimit;
  }
  return f_close_status(file, status);
}

}  // namespace

int CalculateFileMD5(const char* path, uint8_t digest[16], int blockLimit)
{
  Md5Context context;
  md5_init(context);
  const int status = digestBlocks(path, context, blockLimit);
  // Finalised whatever the status, so the caller must check the result before using the digest.
  Md5Digest result {};
  md5_final(result, context);
  std::memcpy(digest, result.data(), result.size());
  return status;
}

bool CalculateDocumentMD5(const char* path, uint8_t digest[16])
{
  uint64_t size = 0;
  if (get_file_size64(path, &size, eIoReportQuietMissing, true) < 1) return false;
  Md5Context context;
  md5_init(context);
  if (digestBlocks(path, context, 64) < 1) return false;
  uint8_t sizeBytes[8];
  // Lowest byte first: a size of 0x012345 gives 45 23 01 and five zero bytes.
  for (int i = 0; i < 8; ++i) sizeBytes[i] = static_cast<uint8_t>(size >> (8 * i));
  md5_update(context, sizeBytes, sizeof sizeBytes);
  Md5Digest result {};
  md5_final(result, context);
  std::memcpy(digest, result.data(), result.size());
  return true;
}

std::string md5_file_hex(const std::wstring& path)
{
  std::string hostPath;
  if (!io_host_path_w(path, hostPath)) return std::string();
  std::ifstream input(hostPath, std::ios::binary);
  if (!input) return std::string();
  Md5Context context;
  md5_init(context);
  char block[256];
  // The last partial block makes read() fail, yet gcount() still holds its bytes: 600 bytes arrive
  // as 256, 256 and 88, and the next count of 0 ends the loop.
  while (input.read(block, sizeof block) || input.gcount() > 0) {
    md5_update(context, block, static_cast<size_t>(input.gcount()));
  }
  Md5Digest result {};
  md5_final(result, context);
  return md5_digest_hex(result);
}
