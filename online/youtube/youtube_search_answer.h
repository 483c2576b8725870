// The catalogue service's answer to a YouTube search: an XML root whose "video" children hold
// "title", "videoId" and "d_sign".
#pragma once

#include <string>
#include <vector>

struct YoutubeSearchResult {
  std::string title;  // UTF-8
  std::string videoId;
  std::string dSign;
};

// The complete videos of the answer in answer order: a video without any of the three elements
// is skipped; each value is its element's first text (empty when it has none). An answer that
// is not XML gives none. Nothing outside the answer is read.
std::vector<YoutubeSearchResult> parseYoutubeSearchAnswer(const std::string& xml);
