#include "documents/ODT/ODT_Parser.h"

#include "documents/ODT/cDocZipArchive.h"
#include "documents/sax/cSaxTextHandler.h"

#include <iostream>
#include <sstream>

namespace {

// Compared byte for byte: a trailing line end makes another type.
constexpr const char* kOdtMimetype = "application/vnd.oasis.opendocument.text";

}  // namespace

ODT_Parser::ODT_Parser(std::string sourcePath, std::string dbPath)
    : m_sourcePath(std::move(sourcePath)), m_dbPath(std::move(dbPath))
{
}

ODT_Parser::eResult ODT_Parser::run()
{
  // Only a readable archive of another type is another format; a document whose container or
  // content cannot be read (empty, cut short, a content.xml that inflates past the limit)
  // failed to convert.
  std::string mimetype;
  const eZipMimetype told = ReadZipMimetype(m_sourcePath, mimetype);
  if (told == eZipMimetype::eUnreadable) return eBroken;
  if (told == eZipMimetype::eOtherType || mimetype != kOdtMimetype) {
    std::cout << "ERROR: Invalid mimetype detected in " << m_sourcePath << std::endl;
    return eNotOdt;
  }
  cDocZipArchive archive;
  std::string content;
  if (!archive.open(m_sourcePath) || !archive.read("content.xml", content)) {
    std::cout << "ODT_Parser::run: no readable content.xml in " << m_sourcePath << std::endl;
    return eBroken;
  }
  archive.close();

  ODT_ContentHandler handler;
  if (!handler.open(m_dbPath)) {
    std::cerr << "ODT_Parser::run: cannot create " << m_dbPath << "\n";
    return eNoDatabase;
  }
  std::istringstream stream(std::move(content));
  std::string error;
  if (!cSaxDocumentParser::parse(stream, handler, error)) {
    std::cout << "ODT_Parser::run: " << error << std::endl;
    if (handler.stopped()) return handler.finish(eSaxDone) == eSaxStopped ? eStopped : eNoDatabase;
    handler.abandon();
    return eBroken;
  }
  switch (handler.finish(eSaxDone)) {
    case eSaxDone: return eDone;
    case eSaxStopped: return eStopped;
    default: return eNoDatabase;
  }
}
