/*
 * Downloads an episode's original file to the card and says how it went.
 * DownloadPodcastOriginalFile first settles the extension from the MIME type or URL, then checks
 * the free space, and only then fetches into a temporary file that commit puts in place. Every
 * failed download ends in sayPodcastSaveFailure, which picks both the spoken message and the
 * result code. An unknown extension is the one outcome returned silently, because the caller then
 * saves another way.
 */
#include "online/podcasts/podcast_save.h"

#include "app/log/sdlog.h"
#include "app/win32any/plain_files.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_status_aloud.h"
#include "online/news/card_save.h"
#include "online/news/news_text.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <cctype>
#include <cstdlib>

const char kPodcastsCardFolder[] = "/External Card/Podcasts";

namespace {

// Both strings must end together: "Audio/MPEG" equals "audio/mpeg", but "audio/mp" does not equal
// "audio/mp3".
bool sameNoCase(const std::string& a, const char* b)
{
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    // tolower is undefined for negative values, which a plain char can hold, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// Independent of the locale, and bytes outside A to Z stay unchanged.
char asciiLower(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A length text as a byte count: anything but a positive decimal number is unknown (0).
int64_t neededBytes(const std::string& lengthText)
{
  char* end = nullptr;
  const long long value = std::strtoll(lengthText.c_str(), &end, 10);
  // Text after the digits is ignored, so "5000 bytes" gives 5000. A number too large becomes the
  // largest long long and then fails the space check.
  if (end == lengthText.c_str() || value < 0) return 0;
  return value;
}

void sayServerStatus(long status)
{
  cComplexPhrase phrase(0);
  phrase.appendMessage("MSGID_SERVER_ERROR");
  phrase.appendNumber(static_cast<int>(status), 0);
  phrase.flush(eSoundProfileNarrator);
}

}  // namespace

std::string mimeBaseType(const std::string& mimeType)
{
  // Without a ';' find gives npos and substr keeps the whole text. "audio/mpeg ; x=1" is cut to
  // "audio/mpeg " and then loses its blank.
  std::string base = mimeType.substr(0, mimeType.find(';'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.pop_back();
  return base;
}

bool urlContainsNoCase(const std::string& url, const std::string& needle)
{
  if (needle.empty()) return true;
  // Adding on the left avoids an unsigned underflow when the needle is longer than the URL; the
  // loop then does not run at all.
  for (size_t start = 0; start + needle.size() <= url.size(); ++start) {
    size_t i = 0;
    while (i < needle.size() && asciiLower(url[start + i]) == asciiLower(needle[i])) ++i;
    if (i == needle.size()) return true;
  }
  return false;
}

std::string podcastExtension(const std::string& mimeType, const std::string& url)
{
  const std::string type = mimeBaseType(mimeType);
  if (sameNoCase(type, "audio/mpeg") || sameNoCase(type, "audio/mp3")) return "mp3";
  if (sameNoCase(type, "audio/aac")) return "aac";
  if (sameNoCase(type, "audio/ogg") || sameNoCase(type, "audio/vorbis")) return "ogg";
  if (sameNoCase(type, "audio/x-ms-wma")) return "wma";
  if (sameNoCase(type, "audio/x-m4a")) return "m4a";
  // This type covers both extensions, so the URL decides: with ".m4a" in it the file is "m4a",
  // otherwise "mp4".
  if (sameNoCase(type, "audio/mp4")) return urlContainsNoCase(url, ".m4a") ? "m4a" : "mp4";
  static const char* const kByUrl[][2] = {{".mp3", "mp3"}, {".m4a", "m4a"}, {".mp4", "mp4"},
                                          {".aac", "aac"}, {".ogg", "ogg"}, {".wma", "wma"}};
  // The match may lie anywhere, so "a.mp3?x=1" gives "mp3". If several occur, the earlier row
  // wins.
  for (const auto& row : kByUrl) {
    if (urlContainsNoCase(url, row[0])) return row[1];
  }
  return std::string();
}

int DownloadPodcastOriginalFile(const std::string& folder, const std::string& title1251, const std::string& mimeType,
                                const std::string& url, const std::string& lengthText)
{
  const std::string ext = podcastExtension(mimeType, url);
  if (ext.empty()) return ePodcastSaveUnsupported;
  const int64_t need = neededBytes(lengthText);
  // An unknown length (0) skips the check. A file exactly as large as the free space is refused
  // too.
  if (need > 0 && static_cast<uint64_t>(need) >= external_card_free_bytes()) {
    SayMessageOrSignal("MSGID_LOW_MEDIA_SPACE", true);
    return ePodcastSaveFailed;
  }
  std::string name = makeSafeFileName(title1251);
  if (name.empty()) name = "podcast";
  const std::string path = folder + "/" + name + "." + ext;
  sdlog_message("DownloadPodcastOriginalFile: url=%s mime=%s length=%s ext=%s file=%s\n", url.c_str(),
                mimeType.c_str(), lengthText.c_str(), ext.c_str(), path.c_str());
  cCardSave save(path);
  long status = 0;
  CURLcode result = CURLE_OK;
  // With no temporary path the download is not tried, and status stays 0, which ends as a plain
  // error.
  const bool ran = !save.tempPath().empty() && GetWebFile(url, save.tempPath(), status, true, true, need, &result);
  // commit comes last in the condition, so the body of an error answer never replaces the target
  // file.
  if (ran && (status == 200 || status == 206) && save.commit()) {
    SayMessageOrSignal("MSGID_DONE", true);
    return ePodcastSaved;
  }
  save.discard();
  // A complete answer that could not be put in place is a plain error.
  if (status == 200 || status == 206) return sayPodcastSaveFailure(0, CURLE_OK);
  // The transfer result counts only if GetWebFile returned true; otherwise the status alone picks
  // the message.
  return sayPodcastSaveFailure(status, ran ? result : CURLE_OK);
}

int sayPodcastSaveFailure(long status, CURLcode result)
{
  // Tested before the other statuses, or a cancelled download would be announced as a server
  // error.
  if (status == 499) {
    SayMessageOrSignal("MSGID_CANCELLED_1", true);
    return ePodcastSaveCancelled;
  }
  if (status != 0) {
    sayServerStatus(status);
    Sleep(1000);
    return ePodcastSaveFailed;
  }
  if (result != CURLE_OK)
    AloudWebFileFailure(0, result);
  else
    SayMessageOrSignal("MSGID_ERROR", true);
  return ePodcastSaveFailed;
}
