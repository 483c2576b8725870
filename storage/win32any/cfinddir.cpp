/*
 * Lists one folder entry by entry, passing over "." and ".." and whatever the filter rejects.
 * findFirst opens the search and findNext continues it, both through moveToAccepted; m_result
 * keeps the last outcome, and getName gives a name only while it is positive.
 */
#include "storage/win32any/cfinddir.h"

#include <cstring>

cFindDir::~cFindDir()
{
  close();
}

int cFindDir::findFirst(const std::string& folder, int filter, int reportMode)
{
  close();
  m_folder = folder;
  m_filter = filter;
  m_reportMode = reportMode;
  m_result = find_first_a(&m_handle, m_folder.c_str(), m_reportMode, true);
  if (m_result < 1) {
    m_handle = nullptr;
    return m_result;
  }
  return moveToAccepted();
}

int cFindDir::findNext()
{
  // Without an open search, an earlier error is repeated and anything else reads as the end.
  if (m_handle == nullptr) return m_result < 0 ? m_result : 0;
  return moveToAccepted();
}

std::string cFindDir::getName() const
{
  return m_result > 0 ? std::string(m_entry.name) : std::string();
}

void cFindDir::close()
{
  if (m_handle != nullptr) find_close(m_handle);
  m_handle = nullptr;
  m_result = 0;
  m_folder.clear();
}

bool cFindDir::accepts(const FileStatInfo& entry) const
{
  if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0) return false;
  const bool folder = (entry.mode & IO_MODE_FOLDER) != 0;
  if (m_filter == eFoldersOnly) return folder;
  if (m_filter == eFilesOnly) return !folder;
  return true;
}

int cFindDir::moveToAccepted()
{
  do {
    m_result = find_next_a(m_handle, &m_entry, m_reportMode);
  } while (m_result == 1 && !accepts(m_entry));
  return m_result;
}
