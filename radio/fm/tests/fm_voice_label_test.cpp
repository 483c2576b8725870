/*
 * Runs pairs of list and station through FmVoiceLabelPath and compares whole paths, including a
 * negative list that falls into the TV folder.
 */
#include "radio/fm/fm_voice_label.h"

#include <gtest/gtest.h>

TEST(FmVoiceLabel, FolderFollowsTheList)
{
  const struct {
    int list;
    int station;
    const char* path;
  } cases[] = {
      {0, 3, "/Internal Card/RUNTIME/FMRADIO/LABELS/FOUND/3.MP3"},
      {1, 7, "/Internal Card/RUNTIME/FMRADIO/LABELS/FOUND/7.MP3"},
      {2, 12, "/Internal Card/RUNTIME/FMRADIO/LABELS/FAV/12.MP3"},
      {3, 1, "/Internal Card/RUNTIME/FMRADIO/LABELS/TV/1.MP3"},
      {-1, 0, "/Internal Card/RUNTIME/FMRADIO/LABELS/TV/0.MP3"},
  };
  for (const auto& row : cases) {
    // Starts with old text to show that it is replaced, not appended to.
    std::string path = "old";
    EXPECT_EQ(&FmVoiceLabelPath(path, row.list, row.station), &path);
    EXPECT_EQ(path, row.path) << row.list;
  }
}
