// Long pages for the conversion benchmarks, shaped like an EPUB chapter of calibre: an XML
// declaration, a head with a style sheet and a script, then paragraphs of Russian prose (UTF-8)
// with spans, links, line breaks and entities.
#pragma once

#include <cstdint>
#include <string>

namespace convert_bench {

// The body's paragraphs, about `bytes` of them.
inline std::string htmlParagraphs(size_t bytes)
{
  static const char* const kWords[] = {
      "\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0",                          // книга
      "\xD0\xB3\xD0\xBE\xD0\xBB\xD0\xBE\xD1\x81",                          // голос
      "\xD1\x87\xD0\xB8\xD1\x82\xD0\xB0\xD1\x82\xD1\x8C",                  // читать
      "\xD0\xB8",                                                           // и
      "\xD0\xB4\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB3\xD0\xB0",                  // дорога
      "\xD1\x81\xD0\xB2\xD0\xB5\xD1\x82",                                  // свет
      "word", "&nbsp;&mdash;", "&#1040;&#1103;", "\xC2\xAB\xD0\xB4\xD0\xB0\xC2\xBB",  // «да»
  };
  std::string out;
  out.reserve(bytes + 512);
  uint32_t state = 12345;
  while (out.size() < bytes) {
    out += "<p class=\"calibre2\">";
    for (int w = 0; w < 60; ++w) {
      state = state * 1664525u + 1013904223u;
      const char* word = kWords[(state >> 24) % (sizeof kWords / sizeof *kWords)];
      if (w % 17 == 5) out += std::string("<span class=\"italic\">") + word + "</span>";
      else if (w % 23 == 7) out += std::string("<a href=\"#n") + std::to_string(w) + "\">" + word + "</a>";
      else out += word;
      out += w % 29 == 28 ? "<br/>" : " ";
    }
    out += ".</p>\n";
  }
  return out;
}

inline std::string htmlPage(size_t bytes)
{
  return "<?xml version='1.0' encoding='utf-8'?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
         "<title>\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0</title>\n<style type=\"text/css\">p { margin: 0 }</style>\n"
         "<script type=\"text/javascript\">var a = 1;</script>\n</head>\n<body class=\"calibre\">\n" +
         htmlParagraphs(bytes) + "</body>\n</html>\n";
}

}  // namespace convert_bench
