// What the converter tests share: a temporary device root with the folder of converted
// documents, the keyboard mailbox cleared, a document laid on the external card (written
// directly or by pandoc), the front run on it, and the rows it stored read back.
#pragma once

#include "app/keyboard/kbd.h"
#include "documents/front/doc_converters.h"
#include "documents/front/doc_types.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/pandoc_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace converter_test {

constexpr const char* kDbPath = "/Internal Card/RUNTIME/CONVERTED/doc.db";

// One stored row.
struct Row {
  int id = 0;
  std::string text;  // UTF-8
  int p = 0;
  int section = 0;
  int depth = 0;
  int offset = 0;
};

class cConverterTest : public ::testing::Test {
protected:
  cConverterTest()
  {
    kbd_init();
    m_root.makeDir("/Internal Card/RUNTIME/CONVERTED");
    m_root.makeDir("/External Card");
  }
  ~cConverterTest() override { kbd_init(); }

  // Writes bytes as a document of the external card; its device path.
  std::string writeDocument(const std::string& name, const std::string& bytes)
  {
    const std::string path = "/External Card/" + name;
    m_root.writeFile(path, bytes);
    return path;
  }

  // Has pandoc write Markdown in `format` as a document of the external card; its device path.
  std::string pandocDocument(const std::string& name, const std::string& markdown, const std::string& format,
                             const std::string& extraArgs = std::string())
  {
    const std::string path = "/External Card/" + name;
    std::string error;
    EXPECT_TRUE(pandoc_write(markdown, format, m_root.hostPath(path), extraArgs, &error)) << error;
    return path;
  }

  // The front's conversion of a document (format looked up from its name).
  int convert(const std::string& devicePath, ConvProgressCallback callback = nullptr, void* context = nullptr)
  {
    cDocDbNavigator navigator(2100);
    return navigator.convert(devicePath, kDbPath, 0, callback, context, 0);
  }

  // Every stored row in id order; empty when the database or its table is missing.
  std::vector<Row> rows()
  {
    std::vector<Row> out;
    if (!m_root.exists(kDbPath)) return out;
    try {
      Kompex::SQLiteDatabase db(m_root.hostPath(kDbPath), 2, nullptr);
      Kompex::SQLiteStatement statement(&db);
      statement.Prepare("SELECT id, text, p, section, section_depth, offset FROM sentences ORDER BY id;");
      while (statement.Step()) {
        Row row;
        row.id = statement.GetColumnInt(0);
        row.text = statement.GetColumnString(1);
        row.p = statement.GetColumnInt(2);
        row.section = statement.GetColumnInt(3);
        row.depth = statement.GetColumnInt(4);
        row.offset = statement.GetColumnInt(5);
        out.push_back(row);
      }
      statement.Finalize();
    } catch (...) {
      out.clear();
    }
    return out;
  }

  // The stored texts in order.
  std::vector<std::string> texts()
  {
    std::vector<std::string> out;
    for (const Row& row : rows()) out.push_back(row.text);
    return out;
  }

  // The texts of the rows that start paragraphs.
  std::vector<std::string> paragraphStarts()
  {
    std::vector<std::string> out;
    for (const Row& row : rows())
      if (row.p) out.push_back(row.text);
    return out;
  }

  cTempDeviceRoot m_root;
};

}  // namespace converter_test
