// The EPUB converter: META-INF/container.xml names the package document, whose spine lists
// the XHTML chapters in reading order; each is streamed through one XHTML content handler so
// that row ids and sections run on across chapters, and the result is paginated.
#pragma once

#include <string>
#include <string_view>

class EPUB_Parser {
public:
  // How a conversion ended; only eDone leaves rows behind.
  enum eResult : int {
    eDone = 0,
    eStopped = 1,     // the user stopped it: rolled back
    eBroken = 2,      // no container, package, chapter list or chapter, or markup that does not parse
    eNoDatabase = 3,  // the database could not be created, a row not stored or the pages not built
  };

  // `sourcePath` and `dbPath` are Windows-1251 device paths.
  EPUB_Parser(std::string sourcePath, std::string dbPath);

  // Raises Kompex::SQLiteException when the transaction cannot be ended.
  eResult run();

  // Why the last run failed (UTF-8, for the console); empty after a success.
  const std::string& errorText() const { return m_error; }

private:
  eResult fail(std::string text);

  std::string m_sourcePath;
  std::string m_dbPath;
  std::string m_error;
};

// The archive entry of a chapter href (a URL relative to the package document's folder, which
// ends in "/" or is empty): query and fragment cut, percent-escapes decoded, "." and ".."
// resolved. False for an href with a scheme, or one that climbs out of the archive.
bool epub_chapter_entry(std::string_view opfFolder, std::string_view href, std::string& entry);
