#include "storage/kvradb/db_params.h"

void db_bind_params(Kompex::SQLiteStatement& statement, const DbParams& params) {
  int index = 1;
  for (const DbParam& param : params) {
    if (const int64_t* number = std::get_if<int64_t>(&param))
      statement.BindInt64(index, *number);
    else
      statement.BindText(index, std::get<std::string>(param));
    ++index;
  }
}

void db_prepare_bound(Kompex::SQLiteStatement& statement, const std::string& sql,
                      const DbParams& params) {
  statement.Prepare(sql);
  db_bind_params(statement, params);
}
