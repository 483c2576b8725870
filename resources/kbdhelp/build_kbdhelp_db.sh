#!/bin/sh
# Builds the keyboard-help database: table keyboard_help4 with a text column button (the key's
# message id) and one text column per context id, each cell the key's description as message
# ids separated by one blank.
# usage: build_kbdhelp_db.sh <out.db> <msg2025.db> <contexts.txt> <buttons.txt> <source.tsv>...
# contexts.txt and buttons.txt list the columns and rows, one id a line ("#" lines are notes).
# A source line is "CONTEXT<TAB>MSGID_BUTTON_X<TAB>MSGID_A MSGID_B"; the context "*" gives the
# key's description in every context that has no line of its own. An unknown context or
# button, a repeated line, an empty id, an id that msg2025.db lacks or a cell left without a
# description fails the build with the place named; the old database is replaced only by a
# complete new one. The sqlite3 tool is taken from $SQLITE3, else from the PATH.
set -eu

if [ $# -lt 5 ]; then
  echo "usage: build_kbdhelp_db.sh <out.db> <msg2025.db> <contexts.txt> <buttons.txt> <source.tsv>..." >&2
  exit 2
fi
out=$1
messages=$2
contexts=$3
buttons=$4
shift 4
sqlite=${SQLITE3:-sqlite3}
work="$out.build"
mkdir -p "$(dirname "$out")"
rm -f "$work" "$work.sql" "$work.errors"
trap 'rm -f "$work" "$work.sql" "$work.errors"' EXIT

if [ ! -f "$messages" ]; then
  echo "$messages: no message database" >&2
  exit 1
fi

# The ids of a list file; each must be a plain identifier, since contexts become column names.
list_ids() {
  awk '{ sub(/\r$/, "") } /^#/ || /^[ \t]*$/ { next }
       !/^[A-Za-z][A-Za-z0-9_]*$/ { printf "%s:%d: not a plain identifier\n", FILENAME, FNR > "/dev/stderr"; bad = 1; next }
       { print } END { exit bad }' "$1"
}
context_ids=$(list_ids "$contexts")
button_ids=$(list_ids "$buttons")
[ -n "$context_ids" ] || { echo "$contexts: no context" >&2; exit 1; }
[ -n "$button_ids" ] || { echo "$buttons: no button" >&2; exit 1; }

quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/''/g")"; }

{
  echo "CREATE TEMP TABLE contexts (id TEXT); CREATE TEMP TABLE buttons (id TEXT);"
  echo "CREATE TEMP TABLE cells (context TEXT, button TEXT, cell TEXT, origin TEXT);"
  echo "CREATE TEMP TABLE cell_ids (id TEXT, origin TEXT);"
  for id in $context_ids; do echo "INSERT INTO contexts VALUES ('$id');"; done
  for id in $button_ids; do echo "INSERT INTO buttons VALUES ('$id');"; done
  # Quotes are doubled, so no text of a source can change the statements.
  awk -F '\t' -v q="'" '
    { sub(/\r$/, "") }
    /^#/ || /^[ \t]*$/ { next }
    NF != 3 {
      printf "%s:%d: expected CONTEXT<TAB>MSGID_BUTTON_X<TAB>MSGID_A MSGID_B\n", FILENAME, FNR > "/dev/stderr"
      bad = 1
      next
    }
    {
      origin = FILENAME ":" FNR
      context = $1; button = $2; cell = $3
      gsub(q, q q, context); gsub(q, q q, button); gsub(q, q q, cell); gsub(q, q q, origin)
      printf "INSERT INTO cells VALUES (%s%s%s, %s%s%s, %s%s%s, %s%s%s);\n", q, context, q, q, button, q, q, cell, q, q, origin, q
      n = split(cell, ids, / /)
      for (i = 1; i <= n; ++i)
        printf "INSERT INTO cell_ids VALUES (%s%s%s, %s%s%s);\n", q, ids[i], q, q, origin, q
    }
    END { exit bad }
  ' "$@"
} > "$work.sql"

{
  echo "ATTACH DATABASE $(quote "$messages") AS msg;"
  cat "$work.sql"
  cat <<'SQL'
SELECT origin || ': unknown context ' || context FROM cells
  WHERE context <> '*' AND context NOT IN (SELECT id FROM contexts);
SELECT origin || ': unknown button ' || button FROM cells WHERE button NOT IN (SELECT id FROM buttons);
SELECT 'description of ' || button || ' in ' || context || ' repeated at ' || group_concat(origin, ', ')
  FROM cells GROUP BY context, button HAVING count(*) > 1;
SELECT origin || ': empty description' FROM cells WHERE cell = '';
SELECT origin || ': empty message id (ids are separated by one blank)' FROM cell_ids WHERE id = '';
SELECT origin || ': message id ' || id || ' has no row in msg2025.db' FROM cell_ids
  WHERE id <> '' AND id NOT IN (SELECT msgid FROM msg.narrator_ru);
SELECT 'no description of ' || b.id || ' in ' || c.id FROM buttons b, contexts c
  WHERE NOT EXISTS (SELECT 1 FROM cells WHERE button = b.id AND context IN (c.id, '*'));
SQL
} | "$sqlite" -bail ":memory:" > "$work.errors"
if [ -s "$work.errors" ]; then
  cat "$work.errors" >&2
  exit 1
fi

# The table, its columns named by the checked context ids.
{
  cat "$work.sql"
  printf 'CREATE TABLE keyboard_help4 (button TEXT NOT NULL PRIMARY KEY'
  for id in $context_ids; do printf ', [%s] TEXT' "$id"; done
  echo ');'
  printf 'INSERT INTO keyboard_help4 SELECT b.id'
  for id in $context_ids; do
    printf ",\n  coalesce((SELECT cell FROM cells WHERE button = b.id AND context = '%s'),\n           (SELECT cell FROM cells WHERE button = b.id AND context = '*'))" "$id"
  done
  echo ' FROM buttons b ORDER BY b.id;'
} | "$sqlite" -bail "$work" >&2

mv -f "$work" "$out"
