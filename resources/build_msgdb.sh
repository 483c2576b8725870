#!/bin/sh
# Builds the message database from its schema and the UTF-8 sources: each line of a source is
# "MSGID_X<TAB>text"; empty lines and lines beginning with "#" are notes. A line without
# exactly one tab, a malformed or repeated id or an empty text fails the build with the place
# named, and the old database is replaced only by a complete new one.
# usage: build_msgdb.sh <out.db> <schema.sql> <source.tsv>...
# The sqlite3 tool is taken from $SQLITE3, else from the PATH.
set -eu

if [ $# -lt 3 ]; then
  echo "usage: build_msgdb.sh <out.db> <schema.sql> <source.tsv>..." >&2
  exit 2
fi
out=$1
schema=$2
shift 2
sqlite=${SQLITE3:-sqlite3}
work="$out.build"
mkdir -p "$(dirname "$out")"
rm -f "$work" "$work.sql"
trap 'rm -f "$work" "$work.sql"' EXIT

# Each line becomes an insert into a staging table that remembers where the line came from;
# quotes are doubled, so no text can change the statement.
awk -F '\t' -v q="'" '
  { sub(/\r$/, "") }
  /^#/ || /^[ \t]*$/ { next }
  NF != 2 {
    printf "%s:%d: expected MSGID_X<TAB>text\n", FILENAME, FNR > "/dev/stderr"
    bad = 1
    next
  }
  {
    id = $1; text = $2; origin = FILENAME ":" FNR
    gsub(q, q q, id); gsub(q, q q, text); gsub(q, q q, origin)
    printf "INSERT INTO staging VALUES (%s%s%s, %s%s%s, %s%s%s);\n", q, id, q, q, text, q, q, origin, q
  }
  END { exit bad }
' "$@" > "$work.sql"

{
  cat "$schema"
  cat <<'SQL'
CREATE TEMP TABLE staging (msgid TEXT, message TEXT, origin TEXT);
SQL
  cat "$work.sql"
  cat <<'SQL'
SELECT origin || ': malformed message id ' || msgid FROM staging
  WHERE msgid NOT GLOB 'MSGID_[A-Za-z0-9]*' OR msgid GLOB '*[^A-Za-z0-9_]*';
SELECT origin || ': empty text for ' || msgid FROM staging
  WHERE trim(message, ' ' || char(9)) = '';
SELECT 'message id ' || msgid || ' repeated at ' || group_concat(origin, ', ') FROM staging
  GROUP BY msgid HAVING count(*) > 1;
CREATE TEMP TABLE checked (
  msgid TEXT PRIMARY KEY
    CHECK (msgid GLOB 'MSGID_[A-Za-z0-9]*' AND msgid NOT GLOB '*[^A-Za-z0-9_]*'),
  message TEXT NOT NULL CHECK (trim(message, ' ' || char(9)) <> '')
);
INSERT INTO checked SELECT msgid, message FROM staging;
INSERT INTO narrator_ru (msgid, message) SELECT msgid, message FROM checked ORDER BY msgid;
SQL
} | "$sqlite" -bail "$work" >&2

mv -f "$work" "$out"
