-- The spoken manual: sections in reading order, each named by its help id, chapters of a
-- section and sentences of a chapter; the reader follows ascending sentence ids. wav_yandex
-- holds the recorded sentence (MP3).
CREATE TABLE sections (
  section_id INTEGER NOT NULL PRIMARY KEY,
  section_sid TEXT NOT NULL UNIQUE,
  voicing TEXT
);
CREATE TABLE chapters (
  chapter_id INTEGER NOT NULL PRIMARY KEY,
  section TEXT NOT NULL REFERENCES sections (section_sid),
  voicing TEXT
);
CREATE TABLE sentences (
  sentence_id INTEGER NOT NULL PRIMARY KEY,
  chapter INTEGER NOT NULL REFERENCES chapters (chapter_id),
  voicing TEXT,
  wav_yandex BLOB
);
CREATE INDEX sentences_chapter ON sentences (chapter);
