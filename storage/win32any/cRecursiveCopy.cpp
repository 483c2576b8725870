/*
 * Mirrors a source tree below a destination folder, either copying its files or moving them under
 * changed names. copyTree and JoinRecords set m_move, create the destination root and then start
 * run, which calls back OnDirEnter, OnFile and OnDirLeave as it walks. OnDirEnter makes the
 * matching folder before the files inside it arrive, and OnFile picks the copy or the move by
 * m_move. A move counts the files it leaves behind in m_keptFiles, and that count decides whether
 * a source folder that is not empty is tolerated and whether JoinRecords succeeds.
 */
#include "storage/win32any/cRecursiveCopy.h"

#include "app/log/sdlog.h"
#include "app/text/cp1251_convert.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "storage/win32any/path_utils.h"

namespace {

// The copier's own file operations speak every failure.
constexpr int kFileReportMode = eIoReportAll;

// Log texts in Windows-1251; kept readable here in UTF-8.
struct RussianTexts {
  // Each text is a format string, so its placeholders must keep the order and types of the
  // arguments passed where it is logged; the first %s takes the function name.
  std::string notRecord = utf8_to_cp1251_str(
      "%s: Найден файл '%s', не являющийся файлом записи - копирую 'как есть', приёмная папка '%s'");
  std::string digit = utf8_to_cp1251_str("%s: digit='%c' (должно быть '0'). Исходный файл '%s', приёмная папка '%s'");
  std::string createFailed = utf8_to_cp1251_str("%s: ошибка создания каталога %s");
  std::string nameTaken = utf8_to_cp1251_str("%s: файл '%s' уже есть - исходный файл '%s' остаётся на месте");
  std::string moveFailed = utf8_to_cp1251_str("%s: ошибка перемещения '%s' в '%s' (код %lu)");
  std::string link = utf8_to_cp1251_str("%s: '%s' - символическая ссылка, не копирую");
  std::string folderStays = utf8_to_cp1251_str("%s: папка '%s' не пуста - остаётся");
};

const RussianTexts& russian()
{
  // Built on first use and then kept, so the c_str() pointers handed to the logger stay valid.
  static const RussianTexts texts;
  return texts;
}

// Tells a taken target name, which a move answers by keeping the source file, from the errors that
// end the walk.
bool isNameClash(DWORD error)
{
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

}  // namespace

cRecursiveCopy::cRecursiveCopy() : cRecursiveScan(true)
{
}

void cRecursiveCopy::setCancelCallback(CancelCallback callback, intptr_t word)
{
  m_cancelCallback = callback;
  m_cancelWord = word;
}

bool cRecursiveCopy::copyTree(const std::string& source, const std::string& destination, bool logFlag)
{
  m_destinationRoot = path_strip_trailing_slash(destination);
  m_logFlag = logFlag;
  m_bytesCopied = 0;
  m_move = false;
  if (!createFolder(destination)) {
    io_report_win32_error(destination.c_str(), kFileReportMode, nullptr, "CreateDirectoryA", m_logFlag);
    // run sets the status when it starts, but it is not reached here, so the failure has to be
    // recorded by hand.
    m_status = eStatusFailed;
    return false;
  }
  return run(source, eIoReportQuietNoData, 2);
}

bool cRecursiveCopy::JoinRecords(const std::string& source, const std::string& destination)
{
  m_destinationRoot = path_strip_trailing_slash(destination);
  m_move = true;
  m_logFlag = true;
  m_bytesCopied = 0;
  m_keptFiles = 0;
  // Checked before anything is created, because run takes a missing root for an empty walk that
  // succeeded.
  if (!is_directory_a(source.c_str(), eIoReportQuietMissing, false)) return false;
  if (!createFolder(destination)) {
    m_status = eStatusFailed;
    sdlog_error(russian().createFailed.c_str(), "cRecursiveCopy::JoinRecords", destination.c_str());
    return false;
  }
  if (!run(source, eIoReportQuietNoData, 2)) return false;
  // run also returns true when files were kept, so the count has to be looked at separately.
  if (m_keptFiles > 0) {
    sdlog_error(russian().folderStays.c_str(), "cRecursiveCopy::JoinRecords", source.c_str());
    return false;
  }
  // The walk calls OnDirLeave for sub-folders only, which leaves the source root to be removed
  // here.
  return remove_dir_a(source.c_str(), kFileReportMode, m_logFlag) == 1;
}

bool cRecursiveCopy::OnDirEnter(const std::string& relativePath, const std::string& name, const std::string&)
{
  if (cancelled()) return false;
  // The parent exists by now: the root was created before the walk, and an outer folder is entered
  // before its sub-folders.
  const std::string target = destinationFolder(relativePath) + "/" + name;
  if (createFolder(target)) return true;
  io_report_win32_error(target.c_str(), kFileReportMode, nullptr, "CreateDirectoryA", m_logFlag);
  m_status = eStatusFailed;
  return false;
}

bool cRecursiveCopy::OnDirLeave(const std::string&, const std::string&, const std::string& fullPath)
{
  if (!m_move) return true;
  // The source sub-folder is empty once its files moved; the destination one stays.
  if (win_remove_directory_a(fullPath.c_str())) {
    m_lastResult = 1;
    return true;
  }
  // The count covers the whole walk so far, not just this folder. Once a file was kept anywhere, a
  // folder that is not empty is logged and the walk goes on; with none kept, the same error stops
  // it.
  if (GetLastError() == ERROR_DIR_NOT_EMPTY && m_keptFiles > 0) {
    sdlog_error(russian().folderStays.c_str(), "cRecursiveCopy::OnDirLeave", fullPath.c_str());
    return true;
  }
  io_report_win32_error(fullPath.c_str(), kFileReportMode, nullptr, "RemoveDirectoryA", m_logFlag);
  m_status = eStatusFailed;
  m_lastResult = -1;
  return false;
}

bool cRecursiveCopy::OnFile(const std::string& relativePath, const std::string& name,
                            const std::string& fullPath, uint64_t size)
{
  if (cancelled()) return false;
  // The file layer's copy would read through a link to whatever it names.
  if (entryIsLink()) {
    sdlog_error(russian().link.c_str(), "cRecursiveCopy::OnFile", fullPath.c_str());
    if (m_move) ++m_keptFiles;
    return true;
  }
  return m_move ? _OnFileReplace(relativePath, name, fullPath, size)
                : _OnFileCopy(relativePath, name, fullPath, size);
}

bool cRecursiveCopy::_OnFileCopy(const std::string& relativePath, const std::string& name,
                                 const std::string& fullPath, uint64_t size)
{
  const std::string target = destinationFolder(relativePath) + "/" + name;
  // TRUE makes the copy fail when the target exists, and that ends the walk like any other copy
  // failure.
  if (!win_copy_file_a(fullPath.c_str(), target.c_str(), TRUE)) {
    m_lastResult = io_report_win32_error(fullPath.c_str(), kFileReportMode, nullptr, "CopyFileA", m_logFlag);
    m_status = eStatusFailed;
    return false;
  }
  m_lastResult = 1;
  fileDone(size);
  return true;
}

bool cRecursiveCopy::_OnFileReplace(const std::string& relativePath, const std::string& name,
                                    const std::string& fullPath, uint64_t size)
{
  const char* function = "cRecursiveCopy::_OnFileReplace";
  const std::string folder = destinationFolder(relativePath);
  std::string newName = name;
  if (newName.size() < 4) {
    if (m_logFlag) sdlog_message(russian().notRecord.c_str(), function, fullPath.c_str(), folder.c_str());
  } else {
    // Only the digits '0' to '8' are raised: "abc0x" becomes "abc1x" and "abc8x" becomes "abc9x",
    // while "abc9x" and "abcdx" keep their names. A character other than '0' is logged but does
    // not stop the move.
    const char digit = newName[3];
    if (digit != '0' && m_logFlag) {
      sdlog_message(russian().digit.c_str(), function, digit, fullPath.c_str(), folder.c_str());
    }
    // "9" has no next digit; the name stays as it is.
    if (digit >= '0' && digit <= '8') newName[3] = static_cast<char>(digit + 1);
  }
  const std::string target = folder + "/" + newName;
  // A move never replaces: a recording already under the new name keeps its place, and this
  // one stays in the source folder.
  if (!win_move_file_a(fullPath.c_str(), target.c_str())) {
    // Read at once, before another call can replace the error code.
    const DWORD error = GetLastError();
    if (isNameClash(error)) {
      sdlog_error(russian().nameTaken.c_str(), function, target.c_str(), fullPath.c_str());
      // The walk goes on, but the count makes JoinRecords return false later. fileDone is not
      // called, so the bytes of a kept file are not counted.
      ++m_keptFiles;
      return true;
    }
    sdlog_error(russian().moveFailed.c_str(), function, fullPath.c_str(), target.c_str(),
                static_cast<unsigned long>(error));
    m_status = eStatusFailed;
    m_lastResult = -1;
    return false;
  }
  m_lastResult = 1;
  fileDone(size);
  return true;
}

std::string cRecursiveCopy::destinationFolder(const std::string& relativePath) const
{
  // With root "/D", an empty path gives "/D" and "a/b" gives "/D/a/b"; the test avoids a trailing
  // slash.
  return relativePath.empty() ? m_destinationRoot : m_destinationRoot + "/" + relativePath;
}

bool cRecursiveCopy::cancelled()
{
  if (m_cancelCallback == nullptr || m_cancelCallback(m_cancelWord) == 0) return false;
  m_status = eStatusCancelled;
  return true;
}

bool cRecursiveCopy::createFolder(const std::string& path)
{
  // The error code is read only when the creation failed. Accepting an existing folder lets a tree
  // be merged into one that is already there.
  return win_create_directory_a(path.c_str()) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void cRecursiveCopy::fileDone(uint64_t size)
{
  m_bytesCopied += size;
  reportProgress(m_bytesCopied);
}
