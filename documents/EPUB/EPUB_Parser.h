// The EPUB converter: META-INF/container.xml names the package document, whose spine lists
// the XHTML chapters in reading order; each is streamed through one XHTML content handler so
// that row ids and sections run on across chapters, and the result is paginated. A chapter
// that is missing or does not parse is skipped (logged) after the rows it gave before its
// error; the book fails only when no chapter gives a row and one of them failed.
#pragma once

#include "documents/front/doc_types.h"

#include <string>
#include <string_view>

class EPUB_Parser {
public:
  // How a conversion ended; only eDone leaves rows behind.
  enum eResult : int {
    eDone = 0,
    eStopped = 1,     // the user stopped it: rolled back
    eBroken = 2,      // no container, package or chapter list, or only broken chapters
    eNoDatabase = 3,  // the database could not be created, a row not stored or the pages not built
  };

  // `sourcePath` and `dbPath` are Windows-1251 device paths. `callback` (may be null) hears
  // the share of the chapters' bytes read so far, in whole percents as they change; a
  // non-zero answer stops the conversion as a user stop does.
  EPUB_Parser(std::string sourcePath, std::string dbPath, ConvProgressCallback callback = nullptr,
              void* context = nullptr);

  // Raises Kompex::SQLiteException when the transaction cannot be ended.
  eResult run();

  // Why the last run failed (UTF-8, for the console); empty after a success.
  const std::string& errorText() const { return m_error; }

private:
  eResult fail(std::string text);
  // Reports `done` of `total` bytes when the whole percent changed; false when asked to stop.
  bool reportProgress(uint64_t done, uint64_t total);

  std::string m_sourcePath;
  std::string m_dbPath;
  std::string m_error;
  ConvProgressCallback m_callback;
  void* m_context;
  int m_lastPercent = -1;
};

// The archive entry of a chapter href (a URL relative to the package document's folder, which
// ends in "/" or is empty): query and fragment cut, percent-escapes decoded, "." and ".."
// resolved. False for an href with a scheme, or one that climbs out of the archive.
bool epub_chapter_entry(std::string_view opfFolder, std::string_view href, std::string& entry);
