// The sentence database of one converted document: an SQLite file holding the document as
// numbered sentences with their UTF-16 offsets and paragraph flags, a metadata table and a
// table of page starts. Converters create and fill it, the conversion front stamps it, the
// navigator and the players read it; nothing else touches these files.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kompex {
class SQLiteDatabase;
class SQLiteStatement;
}  // namespace Kompex

class IconvConverter;

// Asked with a percentage (or -1 when it only asks whether to go on); non-zero means stop.
using ConvBreakCallback = int (*)(void* context, int value);

// One sentence as the sentence queries give it; the id is the query's result.
struct SentenceRecord {
  int32_t offset = 0;
  bool paragraphStart = false;
  std::string textUtf8;
  // One UTF-16 unit per element; empty when the stored text does not convert.
  std::wstring textUtf16;
};

// What the plain-text converter records about its source.
struct DocMetadata {
  // An encoding value (0 to 9), or a format code plus 128 for other formats.
  int32_t encoding = 0;
  std::string srcPath;  // UTF-8
};

// One sentence handed in by a converter that has measured it already.
struct SentenceText {
  std::string utf8;         // well-formed UTF-8
  int32_t utf16Length = 0;  // its length in UTF-16 units
};

// The iconv names of the three encodings the database converts between.
struct sSentenceDbCharsets {
  std::string cp1251 = "cp1251";
  std::string utf16 = "UTF-16LE";
  std::string utf8 = "UTF-8";
};

class cSentenceDb {
public:
  // No file is open; the three text converters are opened. A converter that iconv refuses
  // stays missing, and open then refuses every file.
  explicit cSentenceDb(const sSentenceDbCharsets& charsets = {});
  // Closes the file (paginating it first when it has no pages) and the converters.
  ~cSentenceDb();
  cSentenceDb(const cSentenceDb&) = delete;
  cSentenceDb& operator=(const cSentenceDb&) = delete;

  // Replaces the file at the Windows-1251 device path with a new, empty database. False when
  // the path is longer than 260 characters, the old file cannot be deleted or SQLite fails;
  // the object is closed then.
  bool create(const std::string& path);

  // Opens an existing database. True at once when this path is open already; another open
  // file is closed first. False (and closed) when a text converter is missing or the file
  // cannot be opened as a database.
  bool open(const std::string& path);

  // Paginates a file that has no pages yet, then closes it. Never raises: a pagination that
  // fails leaves no pages table, so the next open sees the file as not yet paginated.
  void close();

  bool isOpen() const { return m_db != nullptr; }

  // The Windows-1251 path of the open file, empty when closed.
  const std::string& path() const { return m_path; }

  // The one statement object every query runs through, null when closed. Converters run
  // their transaction on it ("BEGIN;", commit or "ROLLBACK;").
  Kompex::SQLiteStatement* statement() const { return m_statement.get(); }

  // Stores one sentence at the running offset, damaged UTF-8 replaced; advances the offset by
  // the stored text's UTF-16 length. A database failure is written to the console and leaves
  // the offset unchanged; false then, or when no file is open.
  bool addSentence(int32_t id, const std::string& text, bool paragraphStart, int32_t section,
                   int32_t sectionDepth);

  // Stores a run of measured sentences with ids from `nextId` (advanced per row), the first
  // one starting a paragraph; after each row asks `breakCheck`(context, -1) when given.
  // 1 when all were stored, 0 when the check asked to stop, -1 on a database failure.
  int addSentences(const std::vector<SentenceText>& sentences, int32_t& nextId,
                   ConvBreakCallback breakCheck, void* context);
  int addSentences(const std::list<SentenceText>& sentences, int32_t& nextId,
                   ConvBreakCallback breakCheck, void* context);

  // Writes the "encoding", "src_path" and "encoding name" rows; false on failure or when
  // no file is open.
  bool writeMetadata(const DocMetadata& metadata);

  // Writes the "coverter_version" stamp "<name>-<build>" (a null name as empty).
  bool writeConverterVersion(const char* converterName, uint32_t firmwareBuild);

  // Builds the pages table: the first page starts at 0, each next one about 2400 UTF-16 units
  // after, at a blank or a sentence start. A file with pages is left alone unless
  // `forceRebuild`. The callback is asked with 0 first, with each new whole percentage of
  // sentences read and with 100 before each page is stored. True when the pages exist
  // afterwards; false when no file is open, SQLite fails or the callback asked to stop, and
  // an error while reading the sentences raises Kompex::SQLiteException; a run that does not
  // finish leaves the pages as they were before it. A file this object created gets its
  // sentence indexes in the same run.
  bool paginate(ConvBreakCallback callback, void* context, bool forceRebuild);

  // Sentence queries: the sentence's id, 0 when there is none, -1 on a database failure or
  // (except sentenceById, which answers 0) when no file is open.
  int32_t sentenceById(int32_t id, SentenceRecord& record);
  // The nearest paragraph start before (backwards) or after `id`.
  int32_t paragraphStart(int32_t id, bool backwards, SentenceRecord& record);
  // The last sentence that starts at or before `offset`.
  int32_t sentenceAtOffset(int32_t offset, SentenceRecord& record);
  int32_t lastSentence(SentenceRecord& record);

  // The page holding `offset`: 1 with its number, start and the page count; 0 when no file is
  // open, the file has no pages (count 0) or no page starts at or before it; -1 on failure.
  int pageOfOffset(int32_t offset, int32_t& pageNumber, int32_t& pageOffset, int32_t& pageCount);
  // The start of page `pageNumber`: 1 with the offset and the page count; 0 when no file is
  // open, there are no pages (count 0) or no such page (count set); -1 on failure.
  int offsetOfPage(int32_t pageNumber, int32_t& pageOffset, int32_t& pageCount);

  // Whether the stamp names this converter (a prefix of `converterName` before the "-") and a
  // build n with converterVersion <= n <= firmwareBuild.
  bool isConverterVersionCurrent(const char* converterName, uint32_t firmwareBuild,
                                 uint32_t converterVersion);

  // UTF-16 to UTF-8; a text the converter rejects becomes "Неверная кодировка." followed by
  // " Файл " and `sourcePath` when one is given. Empty when the converter is missing.
  std::string toUtf8(std::wstring_view text, std::wstring_view sourcePath = {});
  // UTF-8 to UTF-16; empty when the converter is missing or rejects the text.
  std::wstring toUtf16(std::string_view text);
  // UTF-16 to Windows-1251, as the reader says it: characters without a code there are made
  // sayable or left out (speakable_cp1251); false when nothing sayable is left, or without a
  // converter.
  bool toCp1251(std::wstring_view text, std::string& cp1251);

  // The text with every byte that does not begin a well-formed UTF-8 sequence replaced by
  // U+FFFD, and its length in UTF-16 units.
  static std::string sanitizeUtf8(std::string_view text, int32_t& utf16Length);
  // Whether the text is well-formed UTF-8 as it stands, with its length in UTF-16 units when
  // it is: the one pass most texts need, which sanitizeUtf8 would copy unchanged.
  static bool measureUtf8(std::string_view text, int32_t& utf16Length);

private:
  template <typename Sentences>
  int addSentenceRun(const Sentences& sentences, int32_t& nextId, ConvBreakCallback breakCheck,
                     void* context);
  bool fillPages(ConvBreakCallback callback, void* context, bool dropOld);
  bool collectPageStarts(ConvBreakCallback callback, void* context, int64_t total,
                         std::vector<int32_t>& starts);
  bool storePages(ConvBreakCallback callback, void* context, const std::vector<int32_t>& starts);
  void trackPageStarts(int32_t id, const std::string& text);
  bool pagesTableExists();
  void insertSentence(int32_t id, const std::string& text, bool paragraphStart, int32_t section,
                      int32_t sectionDepth);
  void readRecord(SentenceRecord& record);
  int32_t querySentence(const char* function, const char* sql, const int32_t* value,
                        SentenceRecord& record);
  int pageQuery(const char* function, const char* sql, int32_t value, int32_t* first,
                int32_t* second, int32_t& pageCount);
  void release();

  std::unique_ptr<Kompex::SQLiteDatabase> m_db;
  std::unique_ptr<Kompex::SQLiteStatement> m_statement;
  // The sentence insert, prepared at the first sentence and run again for every next one.
  std::unique_ptr<Kompex::SQLiteStatement> m_insert;
  std::string m_path;
  std::unique_ptr<IconvConverter> m_toCp1251;
  std::unique_ptr<IconvConverter> m_utf8ToUtf16;
  std::unique_ptr<IconvConverter> m_utf16ToUtf8;
  int32_t m_runningOffset = 0;
  bool m_hasPages = false;
  // A new file gets its sentence indexes at its pagination, once all its rows are in: built
  // then in one pass instead of kept up row by row.
  bool m_indexesPending = false;
  // The page starts of a new file's rows, found as they are stored so that its pagination
  // need not read them back. Valid while the ids have run 1, 2, 3... since the file was
  // created; pagination also checks that the file still holds that many rows.
  struct sPageTrack {
    bool inOrder = false;
    int64_t rows = 0;
    int64_t lastStart = 0;
    std::vector<int32_t> starts{0};
  };
  sPageTrack m_pageTrack;
};
