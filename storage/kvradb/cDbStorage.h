// Queries of the runtime database for play positions, the last item played per medium, the
// media ever seen, document parameters, FM station lists and DAISY Online libraries. Reads
// never raise or speak (failures go to the error log and give a neutral result); writes go
// through the wrapper's execute, which logs and speaks "MSGID_DB_ERROR".
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class cCompexDbWrapper;

// The DAISY Online library that the application core adds at every start (UTF-8 name).
inline constexpr const char* PRESET_LIBRARY_NAME = "Казахская онлайн библиотека";
inline constexpr const char* PRESET_LIBRARY_ADDRESS = "http://daisy.quorvane.kz:83";

// One FM station of the found or favourite list.
struct FmStationEntry {
  int number;
  int freq;
};

// One DAISY Online library server, every field as text.
struct InetLibraryRecord {
  std::string server_address;
  std::string service_type;
  std::string issued_type;
  std::string server_name;
  std::string user_name;
  std::string password;
};

class cDbStorageRtm {
public:
  // The query object; its first call takes the runtime-database wrapper.
  static cDbStorageRtm* getInstance();

  // Fragment (1 for none or a stored 0) and offset of a book in `books` or `daisy_books`.
  void loadPlaypos(const std::string& bookGuid, const std::string& table, unsigned& fragment,
                   unsigned& offset);
  // Stores a DAISY book's position (always in daisy_books, whatever `table` names).
  void savePlaypos(const std::string& bookGuid, const std::string& table, unsigned fragment,
                   unsigned offset);

  // Deletes a book's position row from `books` or `daisy_books` (any other table is refused).
  void removeBook(const std::string& bookGuid, const std::string& table);

  // The last talking book of a medium with its position; false when there is none.
  bool readLastBookForCard(const std::string& mediaGuid, const std::string& bookTable,
                           const std::string& lastTable, std::string& bookGuid,
                           unsigned& fragment, unsigned& offset);
  // Stores the medium, the book's position and the medium's last book; true when all succeed.
  bool writeLastBookForCard(const std::string& mediaGuid, const std::string& bookTable,
                            const std::string& lastTable, const std::string& bookGuid,
                            unsigned fragment, unsigned offset);

  // Records a medium in `cards` (kept when known); true on success.
  bool appendMedia(const std::string& mediaGuid);

  // Last document (`last_played_doc`) or audio file (`last_played_mp3`) of a medium, path in
  // Windows-1251; the column is "path". True on success.
  bool writeLastDocForCard(const std::string& mediaGuid, const std::string& table,
                           const std::string& column, const std::string& path,
                           unsigned offset);
  // True when the medium has a row; path converted to Windows-1251.
  bool readLastDocForCard(const std::string& mediaGuid, const std::string& table,
                          const std::string& column, std::string& path, unsigned& offset);

  // Last DAISY book of a medium (path in Windows-1251); true on success / when found.
  bool writeLastDaisyForCard(const std::string& mediaGuid, const std::string& bookGuid,
                             const std::string& path);
  bool readLastDaisyForCard(const std::string& mediaGuid, std::string& path);

  // Appends the ids of a talking book's bookmarks, ascending; false on failure.
  bool getBookmarkList(std::list<int64_t>& ids, const std::string& bookGuid);

  // Encoding and converted size of a text document; true when found.
  bool loadDocParams(const std::string& docGuid, int& encoding, unsigned& convertedSize);
  bool saveDocParams(const std::string& docGuid, int encoding, unsigned convertedSize);
  bool removeDocParams(const std::string& docGuid);

  // Fills the found (or favourite) station list in number order; row count, -1 on failure.
  int getFmStationsList(std::vector<FmStationEntry>& stations, bool favourites);
  // Position from 1 of the first station on `freq`, 0 when absent, -1 on failure.
  int getFmStationPosition(int freq, bool favourites);

  // Stored user name and password of a library server; true when found.
  bool getDaisyOnlineCredentials(const std::string& serverAddress, std::string& userName,
                                 std::string& password);
  // Fills the list with every library; row count, -1 on failure.
  int getLibraryList(std::vector<InetLibraryRecord>& libraries);
  // Replaces every library by the list (addresses as given); true when every write succeeds.
  bool setLibraryList(const std::vector<InetLibraryRecord>& libraries);
  // Adds a library with empty credentials unless its address is stored already.
  void addPresetLibraryIfNotExists(const std::string& serverName,
                                   const std::string& serverAddress);

private:
  explicit cDbStorageRtm(cCompexDbWrapper* wrapper) : m_wrapper(wrapper) {}

  cCompexDbWrapper* m_wrapper;
};

