/*
 * Maps a class name to its one-based place in a fixed table, or to 0.
 */
#include "txtextract/daisy/ncx_classes.h"

namespace {

// The order is part of the result: title gives 1, chapter 14 and index-category 22.
constexpr std::string_view kClasses[] = {
    "title",      "jacket",     "front",         "title-page", "copyright-page", "acknowledgments",
    "prolog",     "introduction", "dedication",  "foreword",   "preface",        "print-toc",
    "part",       "chapter",    "section",       "sub-section", "minor-head",    "bibliography",
    "glossary",   "appendix",   "index",         "index-category",
};

}  // namespace

int daisy_ncx_class_index(std::string_view className)
{
  for (size_t i = 0; i < sizeof kClasses / sizeof kClasses[0]; ++i) {
    if (kClasses[i] == className) return static_cast<int>(i) + 1;
  }
  return 0;
}
