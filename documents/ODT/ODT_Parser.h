// The ODT converter: the container's mimetype checked, its content.xml streamed through the
// ODT content handler.
#pragma once

#include <string>

class ODT_Parser {
public:
  // How a conversion ended.
  enum eResult : int {
    eDone = 0,
    eStopped = 1,        // the user stopped it: rolled back
    eNotOdt = 2,         // a readable archive without the ODT mimetype
    eBroken = 3,         // the container or its content.xml cannot be read or does not parse
    eNoDatabase = 4,     // the database could not be created, or a row not stored
  };

  // `sourcePath` and `dbPath` are Windows-1251 device paths.
  ODT_Parser(std::string sourcePath, std::string dbPath);

  // Raises Kompex::SQLiteException when the transaction cannot be ended.
  eResult run();

private:
  std::string m_sourcePath;
  std::string m_dbPath;
};
