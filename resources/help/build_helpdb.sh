#!/bin/sh
# Builds the help database from its schema and the UTF-8 manual source, then records every
# sentence with the voice tool. Source lines: "S<TAB>HLPID_X<TAB>title" opens a section,
# "C<TAB>title" a chapter, "T<TAB>text" a sentence; empty lines and lines beginning with "#"
# are notes. A malformed line, a repeated or malformed help id, a chapter outside a section or
# a sentence outside a chapter fails the build with the place named; the old database is
# replaced only by a complete new one.
# usage: build_helpdb.sh <out.db> <schema.sql> <voice tool> <manual.tsv>
# The sqlite3 tool is taken from $SQLITE3, else from the PATH.
set -eu

if [ $# -ne 4 ]; then
  echo "usage: build_helpdb.sh <out.db> <schema.sql> <voice tool> <manual.tsv>" >&2
  exit 2
fi
out=$1
schema=$2
voice=$3
source=$4
sqlite=${SQLITE3:-sqlite3}
work="$out.build"
mkdir -p "$(dirname "$out")"
rm -f "$work" "$work.sql"
trap 'rm -f "$work" "$work.sql"' EXIT

# Quotes are doubled, so no text can change the statements.
awk -F '\t' -v q="'" '
  function lit(s) { gsub(q, q q, s); return q s q }
  function fail(msg) { printf "%s:%d: %s\n", FILENAME, FNR, msg > "/dev/stderr"; bad = 1 }
  { sub(/\r$/, "") }
  /^#/ || /^[ \t]*$/ { next }
  $1 == "S" {
    if (NF != 3 || $3 == "") { fail("expected S<TAB>HLPID_X<TAB>title"); next }
    if ($2 !~ /^HLPID_[A-Z0-9_]+$/) { fail("malformed help id " $2); next }
    if ($2 in seen) { fail("help id " $2 " repeated"); next }
    seen[$2] = 1; section = $2; chapter = 0
    printf "INSERT INTO sections VALUES (%d, %s, %s);\n", ++sections, lit($2), lit($3)
    next
  }
  $1 == "C" {
    if (NF != 2 || $2 == "") { fail("expected C<TAB>title"); next }
    if (section == "") { fail("chapter outside a section"); next }
    chapter = ++chapters
    printf "INSERT INTO chapters VALUES (%d, %s, %s);\n", chapter, lit(section), lit($2)
    next
  }
  $1 == "T" {
    if (NF != 2 || $2 == "") { fail("expected T<TAB>text"); next }
    if (!chapter) { fail("sentence outside a chapter"); next }
    printf "INSERT INTO sentences VALUES (%d, %d, %s, NULL);\n", ++sentences, chapter, lit($2)
    next
  }
  { fail("expected a line beginning with S, C or T") }
  END { exit bad }
' "$source" > "$work.sql"

{
  echo "BEGIN;"
  cat "$schema"
  cat "$work.sql"
  echo "COMMIT;"
} | "$sqlite" -bail "$work" >&2

"$voice" "$work"
mv -f "$work" "$out"
