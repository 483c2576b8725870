-- The message database the phrase builder reads: one row per message id, the default wording,
-- wordings for single voices (NULL: the default) and the narrator's recorded clip.
CREATE TABLE narrator_ru (
  msgid TEXT NOT NULL PRIMARY KEY,
  message TEXT NOT NULL,
  vorn_specific TEXT,
  alyona_specific TEXT,
  rhvoice_specific TEXT,
  vorn_blob BLOB,
  vorn_blob_invalid INTEGER NOT NULL DEFAULT 0,
  vorn_blob_md5 TEXT
);
