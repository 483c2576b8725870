// The USB step's file on the disk: leading separators of the ini's name dropped, no way out of
// the disk.
#include "connectivity/otk/otk_usb_test.h"

#include <gtest/gtest.h>

TEST(OtkUsbFilePath, StaysOnTheDisk)
{
  const std::pair<const char*, const char*> cases[] = {
      {"1.MP3", "/USB Disk/1.MP3"},         {"//1.MP3", "/USB Disk/1.MP3"},
      {"\\1.MP3", "/USB Disk/1.MP3"},       {"music/a.mp3", "/USB Disk/music/a.mp3"},
      {"..x.mp3", "/USB Disk/..x.mp3"},     {"../1.MP3", ""},
      {"a/../../1.MP3", ""},                {"a\\..", ""},
      {"", ""},                             {"///", ""},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(otkUsbFilePath("/USB Disk", name), path) << '"' << name << '"';
}
