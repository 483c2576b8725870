// A fresh books2.db in a temporary device root for each settings test, direct SQL on the
// store's own connection to look behind the cache, and the store's upward hooks as doubles.
#pragma once

#include "app/settings/settings_hooks.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_params.h"
#include "storage/kvradb/tests/db_test_sql.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

class SettingsFixture : public testing::Test {
protected:
  SettingsFixture() : m_previousHooks(settings_hooks_install({}))
  {
    m_wrapper = cCompexDbWrapper::getInstance();
    EXPECT_NE(m_wrapper->getDatabase(), nullptr) << "books2.db did not open";
  }
  ~SettingsFixture() override { settings_hooks_install(std::move(m_previousHooks)); }

  // Runs a statement on the store's connection, values bound to its "?" parameters.
  void sql(const std::string& text, const DbParams& params = {}) { db_test::exec(m_wrapper->getDatabase(), text, params); }

  // Column 0 of the first row as text, or "<none>" without a row.
  std::string sqlText(const std::string& text, const DbParams& params = {})
  {
    return db_test::text(m_wrapper->getDatabase(), text, params);
  }

  int sqlInt(const std::string& text, const DbParams& params = {})
  {
    return static_cast<int>(db_test::number(m_wrapper->getDatabase(), text, params));
  }

  // The stored row of a setting, "<none>" when there is none.
  std::string storedSetting(const std::string& key)
  {
    return sqlText("SELECT [val] FROM [settings] WHERE [param]=?", {key});
  }

  // Makes every write of the given setting fail, as a full or damaged disk would.
  void refuseWritesOf(const std::string& key)
  {
    sql("CREATE TRIGGER [refuse_" + key + "] BEFORE INSERT ON [settings] WHEN NEW.[param]='" + key +
        "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }

  void acceptWritesOf(const std::string& key) { sql("DROP TRIGGER [refuse_" + key + "]"); }

  cTempDeviceRoot m_root;
  cLogCapture m_log;
  cSoundHookRecorder m_sounds;
  SettingsHooks m_previousHooks;
  cCompexDbWrapper* m_wrapper = nullptr;
};
