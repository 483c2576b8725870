#!/usr/bin/env bash
# The peer programs the benchmarks compare with, from Debian; not needed to build or test.
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGES=(
  espeak-ng   # the command-line voice that bench/startup times speaking the ready prompt
  libxml2-utils   # xmllint, which bench/daisy_nav and bench/rss_feed time parsing the same XML as the readers
  catdoc antiword   # Word 97-2003 to text, against the DOC conversion
  unrtf             # RTF to text, against the RTF conversion
  html2text         # HTML to text, against the HTML conversion
  pandoc            # DOCX, ODT, EPUB, FB2 and DocBook to plain text, against their conversions
  poppler-utils     # pdftotext, against the PDF conversion
  sqlite3           # the command-line shell: iconv | sqlite3 ".import", against the plain-text conversion
  curl              # the transfer tool, against the download cache and the background book download
  stress-ng         # the disk load (--io 2) under which bench/keys and bench/daisy_reader time keys
)
tools/apt-install.sh "${PACKAGES[@]}"
