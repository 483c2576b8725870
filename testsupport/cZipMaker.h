// Small zip containers for tests of the document converters (DOCX, ODT, EPUB), written with
// minizip's writer: each entry stored or deflated, in the order given. The user links minizip.
#pragma once

#include <string>
#include <vector>

class cZipMaker {
public:
  // Adds a deflated entry.
  cZipMaker& add(std::string name, std::string data);
  // Adds an entry stored without compression, as a container's "mimetype" must be.
  cZipMaker& addStored(std::string name, std::string data);

  // Writes the archive at the host path; false on a failure.
  bool write(const std::string& hostPath) const;

private:
  struct Entry {
    std::string name;
    std::string data;
    bool stored;
  };
  std::vector<Entry> m_entries;
};
