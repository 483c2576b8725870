// Saving a file to the card without risking the one it replaces: the data goes to a temporary
// file in the target's folder, which is renamed over the target only when the save succeeded.
// A failed or abandoned save deletes only its temporary file, so an earlier save under the same
// name stays as it was.
#pragma once

#include <cstdint>
#include <string>

class cCardSave {
public:
  // `target` is the Windows-1251 device path of the file to write; its folder must exist.
  explicit cCardSave(const std::string& target);
  // A save neither committed nor discarded is discarded.
  ~cCardSave();
  cCardSave(const cCardSave&) = delete;
  cCardSave& operator=(const cCardSave&) = delete;

  // The Windows-1251 device path to write the data to (created empty by the constructor);
  // empty when no temporary file could be made, and then commit fails.
  const std::string& tempPath() const { return m_temp; }
  const std::string& target() const { return m_target; }
  // Renames the temporary file over the target. False (the temporary file deleted, the target
  // untouched) when that fails or no temporary file was made.
  bool commit();
  // Deletes the temporary file; the target stays as it was.
  void discard();

private:
  std::string m_target;
  std::string m_temp;
};

// Makes `folder` (a Windows-1251 device path) for a file of `size` bytes. False, with the low
// space message spoken, when the external card has no more free bytes than that; false when the
// folder could not be made, which create_dir_tree reports as `reportMode` and `log` say.
bool makeCardFolderFor(const std::string& folder, uint64_t size, int reportMode, bool log);

// Copies `source` (a Windows-1251 device path) to `target` through a cCardSave. True when the
// target now holds the copy. Nothing is spoken.
bool saveCopyToCard(const std::string& source, const std::string& target);
