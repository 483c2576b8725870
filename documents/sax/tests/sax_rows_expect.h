// Row expectations shared by the tests of the SAX-based converters (FB2, ODT, EPUB).
#pragma once

#include "documents/convrows/tests/converter_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sax_test {

struct ExpectedRow {
  int id;
  std::string text;
  int p;
  int section;
  int depth;
};

// A text with links at a sentence's start and in its middle and a footnote, for the books
// pandoc writes of it: each reads "Лицензия Creative Commons разрешает копии.", "Calibre читает
// книги." and the note "Текст сноски." where its format keeps it.
inline const char* const kLinksAndNoteMarkdown =
    "Лицензия [Creative Commons](https://cc.org) разрешает копии.[^1]\n\n"
    "[Calibre](https://calibre-ebook.com) читает книги.\n\n[^1]: Текст сноски.\n";

// Every stored row against the expected ones, in id order.
inline void expectRows(const std::vector<converter_test::Row>& actual, const std::vector<ExpectedRow>& expected,
                       const std::string& what)
{
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].id, expected[i].id) << what << " row " << i;
    EXPECT_EQ(actual[i].text, expected[i].text) << what << " row " << i;
    EXPECT_EQ(actual[i].p, expected[i].p) << what << " row " << i;
    EXPECT_EQ(actual[i].section, expected[i].section) << what << " row " << i;
    EXPECT_EQ(actual[i].depth, expected[i].depth) << what << " row " << i;
  }
}

}  // namespace sax_test
