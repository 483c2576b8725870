// A document read so that expat lets references to entities it never declares through as
// skipped entities instead of stopping at the first with "undefined entity": e-book chapters
// and FictionBook files write HTML's &laquo; or &nbsp; without a DOCTYPE, or under HTML5's
// "<!DOCTYPE html>", which names no external subset. Such a document gets a DOCTYPE naming an
// external subset (a DOCTYPE of its own keeps its name and internal subset); expat never reads
// that subset, it only no longer assumes it knows every entity. Every other byte passes as it
// is; a document in UTF-16 or UTF-32, or whose prolog is not understood, passes unchanged.
#pragma once

#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

class cEntityTolerantStreamBuf : public std::streambuf {
public:
  explicit cEntityTolerantStreamBuf(std::istream& source);

  // Where the external identifier goes in a document whose bytes begin with `head`, and what
  // is inserted there: a whole DOCTYPE before the root element, or the identifier after the
  // name of a DOCTYPE without one. `complete` is false when the head ends before that is
  // known (more bytes are needed); `insert` stays empty when nothing is to be inserted.
  struct sPrologEdit {
    bool complete = true;
    size_t at = 0;
    std::string_view insert;
  };
  static sPrologEdit prologEdit(std::string_view head, bool atEnd);

protected:
  int_type underflow() override;

private:
  std::istream& m_source;
  std::string m_buffer;
  bool m_headServed = false;
};
