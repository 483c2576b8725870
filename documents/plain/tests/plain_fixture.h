// What the tests of the docplain formats share: the runs docplain hands over, collected;
// hand-made DOCX packages; PDFs drawn with cairo (Russian text pages, a picture-only page)
// and encrypted with qpdf; and the converter fixture they are read back through.
#pragma once

#include "documents/convrows/tests/converter_fixture.h"
#include "platform/docplain/docplain.h"
#include "testsupport/cZipMaker.h"

#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace plain_test {

// One run as docplain handed it over: in a PDF, whether it came through the first callback.
struct Run {
  bool first = true;
  std::string text;
  std::string tag;
};

// docplain over a device path with callbacks that keep every run; `stopAfter` runs (0: never)
// the callback answers 0.
struct cRunCollector {
  std::vector<Run> runs;
  size_t stopAfter = 0;
  int cancelChecks = 0;

  int parse(const std::string& devicePath)
  {
    std::wstring wide;
    cp1251_to_wide(devicePath, wide);
    DocplainCallbacks callbacks{1, taggedCallback, pdfSecond, nullptr, nullptr, this};
    return docplain_parse(wide.c_str(), &callbacks, cancel, this);
  }

  std::vector<std::string> texts() const
  {
    std::vector<std::string> out;
    for (const Run& run : runs) out.push_back(run.text);
    return out;
  }

private:
  int add(bool first, const char* text, const char* tag)
  {
    runs.push_back(Run{first, text ? text : "", tag ? tag : ""});
    return stopAfter != 0 && runs.size() >= stopAfter ? 0 : 1;
  }
  // DOCX and HTML pass (context, tag, text), a PDF (context, text, nullptr): the null third
  // argument tells them apart.
  static int taggedCallback(void* context, const char* a, const char* b)
  {
    auto* self = static_cast<cRunCollector*>(context);
    return b ? self->add(true, b, a) : self->add(true, a, nullptr);
  }
  static int pdfSecond(void* context, const char* text, const char*)
  {
    return static_cast<cRunCollector*>(context)->add(false, text, nullptr);
  }
  static int cancel(void* context, int)
  {
    ++static_cast<cRunCollector*>(context)->cancelChecks;
    return 0;
  }
};

// cairo is found at run time, so that the test program needs no link to it. It stays loaded:
// its font caches live until the process ends.
class cCairo {
public:
  cCairo()
  {
    m_lib = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!m_lib) return;
    bind(pdfSurfaceCreate, "cairo_pdf_surface_create");
    bind(create, "cairo_create");
    bind(selectFontFace, "cairo_select_font_face");
    bind(setFontSize, "cairo_set_font_size");
    bind(moveTo, "cairo_move_to");
    bind(showText, "cairo_show_text");
    bind(showPage, "cairo_show_page");
    bind(setSourceRgb, "cairo_set_source_rgb");
    bind(rectangle, "cairo_rectangle");
    bind(arc, "cairo_arc");
    bind(fill, "cairo_fill");
    bind(destroy, "cairo_destroy");
    bind(surfaceFinish, "cairo_surface_finish");
    bind(surfaceStatus, "cairo_surface_status");
    bind(surfaceDestroy, "cairo_surface_destroy");
    bind(resetStaticData, "cairo_debug_reset_static_data");
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (fontconfig) fontconfigFini = reinterpret_cast<void (*)()>(dlsym(fontconfig, "FcFini"));
  }
  bool ok() const { return m_lib && m_bound; }

  decltype(&cairo_pdf_surface_create) pdfSurfaceCreate = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_select_font_face) selectFontFace = nullptr;
  decltype(&cairo_set_font_size) setFontSize = nullptr;
  decltype(&cairo_move_to) moveTo = nullptr;
  decltype(&cairo_show_text) showText = nullptr;
  decltype(&cairo_show_page) showPage = nullptr;
  decltype(&cairo_set_source_rgb) setSourceRgb = nullptr;
  decltype(&cairo_rectangle) rectangle = nullptr;
  decltype(&cairo_arc) arc = nullptr;
  decltype(&cairo_fill) fill = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  decltype(&cairo_surface_finish) surfaceFinish = nullptr;
  decltype(&cairo_surface_status) surfaceStatus = nullptr;
  decltype(&cairo_surface_destroy) surfaceDestroy = nullptr;
  decltype(&cairo_debug_reset_static_data) resetStaticData = nullptr;
  void (*fontconfigFini)() = nullptr;

private:
  template <typename F>
  void bind(F& function, const char* name)
  {
    function = reinterpret_cast<F>(dlsym(m_lib, name));
    if (!function) m_bound = false;
  }
  void* m_lib = nullptr;
  bool m_bound = true;
};

// Pages of text lines drawn with cairo's toy font API at 15 points a line; an empty line is
// a gap wide enough for poppler to see a new paragraph. A page without lines gets a picture
// (filled shapes, no text). False when cairo fails.
inline bool drawPdf(const std::string& hostPath, const std::vector<std::vector<std::string>>& pages)
{
  static const cCairo cairo;
  if (!cairo.ok()) return false;
  cairo_surface_t* surface = cairo.pdfSurfaceCreate(hostPath.c_str(), 595, 842);
  cairo_t* cr = cairo.create(surface);
  cairo.selectFontFace(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo.setFontSize(cr, 12);
  for (const auto& lines : pages) {
    if (lines.empty()) {
      cairo.setSourceRgb(cr, 0.2, 0.4, 0.8);
      cairo.rectangle(cr, 100, 100, 300, 200);
      cairo.fill(cr);
      cairo.arc(cr, 300, 500, 80, 0, 6.28);
      cairo.fill(cr);
      cairo.setSourceRgb(cr, 0, 0, 0);
    }
    double y = 72;
    for (const std::string& line : lines) {
      if (line.empty()) {
        y += 45;
        continue;
      }
      cairo.moveTo(cr, 72, y);
      cairo.showText(cr, line.c_str());
      y += 15;
    }
    cairo.showPage(cr);
  }
  cairo.destroy(cr);
  cairo.surfaceFinish(surface);
  const bool ok = cairo.surfaceStatus(surface) == CAIRO_STATUS_SUCCESS;
  cairo.surfaceDestroy(surface);
  // The font caches are dropped after every drawing, so that none is left for the leak check.
  cairo.resetStaticData();
  if (cairo.fontconfigFini) cairo.fontconfigFini();
  return ok;
}

// A minimal Word package around the body XML of word/document.xml (namespaces w, mc, wps
// and r declared on the document element), with `parts` (name, content) after it.
inline std::string docxPackage(const std::string& hostPath, const std::string& body,
                               const std::string& partName = "word/document.xml",
                               const std::vector<std::pair<std::string, std::string>>& parts = {})
{
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "mc:Ignorable=\"wps\"><w:body>" +
      body + "</w:body></w:document>";
  const std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Override PartName=\"/" +
      partName +
      "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"/" +
      partName + "\"/></Relationships>";
  cZipMaker zip;
  zip.add("[Content_Types].xml", types).add("_rels/.rels", rels).add(partName, document);
  for (const auto& [name, data] : parts) zip.add(name, data);
  EXPECT_TRUE(zip.write(hostPath));
  return hostPath;
}

// Runs a command line; true when it exits with 0.
inline bool runCommand(const std::string& command)
{
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class cPlainTest : public converter_test::cConverterTest {
protected:
  // A DOCX of the external card around the body XML; its device path.
  std::string docxDocument(const std::string& name, const std::string& body,
                           const std::string& partName = "word/document.xml")
  {
    const std::string path = "/External Card/" + name;
    m_root.makeDir("/External Card");
    docxPackage(m_root.hostPath(path), body, partName);
    return path;
  }

  // A PDF of the external card drawn from pages of lines; its device path.
  std::string pdfDocument(const std::string& name, const std::vector<std::vector<std::string>>& pages)
  {
    const std::string path = "/External Card/" + name;
    EXPECT_TRUE(drawPdf(m_root.hostPath(path), pages));
    return path;
  }

  // qpdf's 256-bit encryption of a PDF of the external card with the user and owner
  // passwords; the new device path.
  std::string encryptedPdf(const std::string& source, const std::string& name, const std::string& userPassword)
  {
    const std::string path = "/External Card/" + name;
    EXPECT_TRUE(runCommand("qpdf --encrypt '" + userPassword + "' owner 256 -- '" + m_root.hostPath(source) + "' '" +
                           m_root.hostPath(path) + "'"));
    return path;
  }
};

}  // namespace plain_test
