// Saving a podcast episode's original file to the card, and the extension it is saved under.
#pragma once

#include <curl/curl.h>

#include <string>

// The MIME type cut at its first ';' and stripped of trailing blanks and tabs.
std::string mimeBaseType(const std::string& mimeType);
// Whether `needle` occurs anywhere in `url`, ASCII letters compared without regard to case.
bool urlContainsNoCase(const std::string& url, const std::string& needle);
// The extension ("mp3", "m4a" ...) of an episode by its type (without regard to case), then by
// its URL; empty when neither is known (the player saves what it downloads instead).
std::string podcastExtension(const std::string& mimeType, const std::string& url);

enum ePodcastSaveResult : int {
  ePodcastSaveUnsupported = -2,
  ePodcastSaveFailed = -1,
  ePodcastSaveCancelled = 0,
  ePodcastSaved = 1,
};

// Downloads the episode into `folder` (a Windows-1251 device path that exists) as the title made
// file-name-safe plus the extension, through a temporary file renamed over the target only on
// success. `lengthText` the announced byte count (negative or no number: unknown, no space
// check). Says the outcome.
int DownloadPodcastOriginalFile(const std::string& folder, const std::string& title1251, const std::string& mimeType,
                                const std::string& url, const std::string& lengthText);

// Says why a download ended with `status` (499 cancelled, another non-zero status the server's
// error and its number, 0 a failed transfer: libcurl's `result`, a stall said as a timeout; a
// plain error with CURLE_OK) and gives the matching result.
int sayPodcastSaveFailure(long status, CURLcode result);

// The episode folder on the card.
extern const char kPodcastsCardFolder[];
