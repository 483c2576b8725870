// The walker that copies folder trees (the export of the logs, folder copies of the player)
// and moves the recordings of older record folders into the current ones at start-up. Nothing
// at the destination is ever overwritten, and a symbolic link is never copied or followed.
#pragma once

#include "storage/win32any/cRecursiveScan.h"

#include <cstdint>
#include <string>

class cRecursiveCopy : public cRecursiveScan {
public:
  // Asked before every file and folder; non-zero cancels the copy.
  using CancelCallback = int (*)(intptr_t word);

  cRecursiveCopy();

  // Creates `destination` and copies the tree below `source` into it. Stops with false at the
  // first failure (status 4; a file that exists at the destination is one) or cancellation
  // (status 3); what was copied so far stays.
  bool copyTree(const std::string& source, const std::string& destination, bool logFlag);

  // Moves every file of the tree below `source` into the same place below `destination`, the
  // fourth character of each name raised by one, and removes the emptied source folders. A
  // file whose new name is taken stays in the source, which then stays too: false. False
  // and silent when `source` is no folder.
  bool JoinRecords(const std::string& source, const std::string& destination);

  // Sets the cancel callback (none: nullptr) and the word passed to it.
  void setCancelCallback(CancelCallback callback, intptr_t word);

  // 1 after a successful operation, -1 after a failed removal, else the class of the last
  // reported copy failure.
  int getLastResult() const { return m_lastResult; }

  // Bytes of the files copied or moved by the last copyTree or JoinRecords.
  uint64_t getBytesCopied() const { return m_bytesCopied; }

protected:
  // Creates the sub-folder at the destination.
  bool OnDirEnter(const std::string& relativePath, const std::string& name,
                  const std::string& fullPath) override;
  // When moving, removes the source sub-folder that its files left.
  bool OnDirLeave(const std::string& relativePath, const std::string& name,
                  const std::string& fullPath) override;
  // Copies or moves one file; a link is passed over.
  bool OnFile(const std::string& relativePath, const std::string& name, const std::string& fullPath,
              uint64_t size) override;

  // Copies one file to the same place below the destination root.
  virtual bool _OnFileCopy(const std::string& relativePath, const std::string& name,
                           const std::string& fullPath, uint64_t size);

  // Moves one recording under its renumbered name.
  virtual bool _OnFileReplace(const std::string& relativePath, const std::string& name,
                              const std::string& fullPath, uint64_t size);

private:
  // The destination folder that matches a folder of the source.
  std::string destinationFolder(const std::string& relativePath) const;
  // Asks the cancel callback; a cancel sets status 3.
  bool cancelled();
  // Creates one folder; true when created or already there.
  bool createFolder(const std::string& path);
  // Counts a file's bytes and calls the progress callback.
  void fileDone(uint64_t size);

  std::string m_destinationRoot;
  bool m_move = false;  // move files and remove the emptied source folders
  int m_lastResult = 0;
  uint64_t m_bytesCopied = 0;
  CancelCallback m_cancelCallback = nullptr;
  intptr_t m_cancelWord = 0;
  uint32_t m_keptFiles = 0;  // files a move left in the source
};
