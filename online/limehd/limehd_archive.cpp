/*
 * Talks to the archive service and turns its answers into lists and sound files. The load
 * functions fetch a JSON answer and pass it to the parse functions, which append usable elements
 * and skip the others. A programme's stored address base and times later lead download_telecast()
 * to a playlist, whose segments are fetched one after another, stripped to their audio and
 * appended to one output file. Names from the service and from the built-in list go through the
 * same conversion, so that they can be compared byte for byte.
 */
#include "online/limehd/limehd_archive.h"

#include "app/log/sdlog.h"
#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_path.h"
#include "internet/menu/VoiceMenuNode.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_strings.h"
#include "online/music/music_json.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud_quantities.h"
#include "streaming/MyBassFilters/Demux.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const std::string kTag = "LimeHD";
constexpr char kTmpFolder[] = "/Internal Card/RUNTIME/TMP";
constexpr uint32_t kSpeakEveryMs = 5000;

// Kept in UTF-8 here and converted on first use. Matching works on the end of a name, so a new
// entry also admits every channel whose name is an ending of it.
const char* const kChannelNames[] = {
    "Первый канал", "Россия 1", "НТВ", "Пятый канал", "Россия К", "Россия 24", "Карусель", "ОТР", "ТВ Центр",
    "Спас", "Домашний", "Звезда", "МИР", "МУЗ-ТВ", "МИР-24", "Нано", "Наше ТВ", "ЕГЭ", "Вместе-РФ",
    "Детский Мир", "Russia Today", "Красная линия", "Первый Вегетарианский", "Открытый мир", "ЛДПР LIVE",
    "ТНОМЕР", "TMB RU", "Калейдоскоп ТВ", "8 Канал", "Известия", "Крик ТВ", "RUSSIAN MUSIC BOX", "Точка ТВ",
    "MUSIC BOX", "ТНТ Music", "RU.TV", "Че", "2x2", "Пес и Ко", "Конный Мир", "РБК", "Диалоги о рыбалке",
    "Союз", "Успех", "БелРос", "BRIDGE TV", "BRIDGE TV Hits", "Bridge TV Русский Хит", "Europa Plus TV",
    "СТС-Love", "RTД HD", "BRIDGE TV CLASSIC", "Три Ангела", "O2TV", "Шансон", "Центральное ТВ", "RTG TV",
    "Феникс+ Кино", "ТНВ Татарстан", "ТНВ Планета", "Майдан", "ЮТВ (Чувашия)", "ACB TV (Черкесск)",
};

// The service wants to see its Android application, not a browser.
std::string serviceHeader()
{
  return "User-Agent: {\"platform\":\"android\",\"app\":\"" + serviceAddress(eServiceLimeHdAppId) + "\"}";
}

// JSON integers arrive as 64-bit values while the records hold int. A value such as 2147483648 is
// rejected here instead of being narrowed to a different number.
bool fitsInt(int64_t value)
{
  return value >= INT32_MIN && value <= INT32_MAX;
}

// A new empty segment file in the TMP folder; its device path, or empty.
std::string makeSegmentFile(std::string& hostPath)
{
  // The folder has to exist before mkstemp(), which creates a file but no directories.
  create_dir_tree(kTmpFolder, false, eIoReportSilent, false);
  std::string folder;
  if (!io_host_path(kTmpFolder, folder)) return std::string();
  // mkstemp() replaces the six X characters in place, so hostPath holds the real file name
  // afterwards. The suffix must stay at the very end of the string.
  hostPath = folder + "/telecastXXXXXX";
  const int fd = ::mkstemp(hostPath.data());
  if (fd < 0) {
    sdlog_error("%s: no segment file in '%s': %s\n", "download_telecast", kTmpFolder, std::strerror(errno));
    return std::string();
  }
  ::close(fd);
  // Joins the device folder to the last component of the host path: ".../telecastAb12Cd" gives
  // "/Internal Card/RUNTIME/TMP/telecastAb12Cd". Both paths name one file; the download takes the
  // device form, while fopen() and unlink() take the host form.
  return std::string(kTmpFolder) + hostPath.substr(hostPath.rfind('/'));
}

// Downloads one segment and appends its audio to the output; false when the download failed.
bool appendSegment(const std::string& address, FILE* output)
{
  std::string hostPath;
  const std::string devicePath = makeSegmentFile(hostPath);
  if (devicePath.empty()) return false;
  long status = 0;
  // The status is tested as well as the transfer, so that the body of an error page is not taken
  // for a segment.
  bool done = GetWebFile(address, devicePath, status, false, true, 0) && status == 200;
  if (done) {
    printf("OK!\n");
    FILE* segment = fopen(hostPath.c_str(), "rb");
    if (segment) {
      // Writes at the output's current position. The caller keeps that stream open across
      // segments, which is what puts their audio in playlist order.
      DemuxTsSegment(segment, 1, output);
      fclose(segment);
    } else {
      done = false;
    }
  }
  ::unlink(hostPath.c_str());
  return done;
}

}  // namespace

const std::string& limeHdChannelWhitelist()
{
  // The list is assembled and converted once, on the first call, and the same string is returned
  // from then on.
  static const std::string list = [] {
    std::string names;
    for (const char* name : kChannelNames) names += std::string(name) + "\n";
    return speakable_name_cp1251(names);
  }();
  return list;
}

bool limeHdChannelListed(const std::string& name1251)
{
  // The added line feed ties the match to the end of an entry. "НТВ" is found, but "Россия" is
  // not, because in the list it is followed by " 1", " К" or " 24" and never directly by a line
  // feed.
  return limeHdChannelWhitelist().find(name1251 + "\n") != std::string::npos;
}

// Appends without clearing, so the caller decides whether old entries stay. An answer that is not
// JSON, or has no "channels" array, adds nothing.
void LimeHDParseChannels(std::vector<LimeHDChannel>& list, const std::string& answer)
{
  const sJsonValue document = parseServiceJson(answer);
  const sJsonValue* channels = memberArray(jsonObject(document), "channels");
  if (channels == nullptr) return;
  for (size_t i = 0; i < channels->children.size(); ++i) {
    const sJsonValue* item = itemObject(*channels, i);
    const std::optional<std::string> name = memberString(item, "name_ru");
    const std::optional<int64_t> id = memberInteger(item, "id");
    if (!name || !id || !fitsInt(*id)) continue;
    LimeHDChannel channel;
    channel.id = static_cast<int>(*id);
    // The guide number stays 0 unless "hasEpg" is the JSON value true; a 1 in its place does not
    // count. A channel without a usable guide number is still listed.
    if (memberIsTrue(item, "hasEpg")) {
      const std::optional<int64_t> guide = memberInteger(item, "epg_id");
      if (guide && fitsInt(*guide)) channel.guideId = static_cast<int>(*guide);
    }
    channel.name = speakable_name_cp1251(*name);
    printf("[%d] id=%d epg_id=%d name=%s\n", static_cast<int>(i), channel.id, channel.guideId,
           iconv_utf8_to_cp866(*name).c_str());
    list.push_back(std::move(channel));
  }
}

void LimeHDParseEpg(std::vector<LimeHDTelecast>& list, const std::string& answer)
{
  const sJsonValue document = parseServiceJson(answer);
  const sJsonValue* days = jsonArray(document);
  if (days == nullptr) return;
  for (size_t d = 0; d < days->children.size(); ++d) {
    const sJsonValue* day = itemObject(*days, d);
    const std::string dayTitle = memberString(day, "title").value_or(std::string());
    printf("%s\n", iconv_utf8_to_cp866(dayTitle).c_str());
    const sJsonValue* data = memberArray(day, "data");
    if (data == nullptr) continue;
    for (size_t p = 0; p < data->children.size(); ++p) {
      const sJsonValue* item = itemObject(*data, p);
      const std::optional<std::string> url = memberString(item, "url");
      const std::optional<int64_t> begin = memberInteger(item, "begin");
      const std::optional<int64_t> end = memberInteger(item, "end");
      // A programme needs its address and both times to be downloadable later, so one lacking any
      // of them is left out, as is the one still on air.
      if (!url || memberIsTrue(item, "current") || !begin || !end || !fitsInt(*begin) || !fitsInt(*end)) continue;
      const std::string time = memberString(item, "time").value_or(std::string());
      const std::string title = memberString(item, "title").value_or(std::string());
      printf("%s %s %s\n", iconv_utf8_to_cp866(dayTitle).c_str(), iconv_utf8_to_cp866(time).c_str(),
             iconv_utf8_to_cp866(title).c_str());
      printf("%s\n", url->c_str());
      printf("%d %d %d\n", static_cast<int>(*begin), static_cast<int>(*end),
             static_cast<int>(*end - *begin));
      LimeHDTelecast telecast;
      telecast.title = speakable_name_cp1251(dayTitle + " " + time + " " + title);
      telecast.description = speakable_text_cp1251(memberString(item, "desc").value_or(std::string()));
      telecast.begin = static_cast<int>(*begin);
      telecast.end = static_cast<int>(*end);
      // Cuts the address down to its folder: ".../ch/1/index.m3u8?x=1" becomes ".../ch/1/". When
      // "index" does not occur, find() returns npos and substr() keeps the whole address.
      telecast.archiveBase = url->substr(0, url->find("index"));
      // Inserting at the front reverses the answer's order across days too: A and B on one day,
      // then C on the next, end up as C, B, A. The result is newest first because the guide runs
      // from old to new.
      list.insert(list.begin(), std::move(telecast));
    }
  }
}

void LimeHDLoadChannels(std::vector<LimeHDChannel>& list)
{
  // Cleared before the request, so a failed one leaves an empty list and not the previous
  // channels.
  list.clear();
  std::string body;
  long status = 0;
  GetWebPageDefault(body, serviceAddress(eServiceLimeHd) + "/api/lite/playlist", status, serviceHeader());
  if (status != 200) return;
  LimeHDParseChannels(list, body);
  printf("OK\n");
}

void LimeHDLoadEpg(std::vector<LimeHDTelecast>& list, int channelId)
{
  list.clear();
  std::string body;
  long status = 0;
  GetWebPageDefault(body, serviceAddress(eServiceLimeHd) + "/api/v1/epg?id=" + std::to_string(channelId), status,
                    serviceHeader());
  if (status == 200) LimeHDParseEpg(list, body);
  printf("OK\n");
}

bool download_telecast(const std::string& base, int begin, int end, const std::string& path)
{
  RetailMsgLog(kTag, "DEBUG", "download_telecast() enter\r");
  char playlistPath[64];
  // The second number is a length, not an end time: begin 1000 and end 1012 give
  // "tracks-a1/index-1000-12.m3u8". The end is widened before subtracting so the difference cannot
  // overflow int. Even the longest values need 45 bytes with the terminator, which fits the
  // buffer.
  snprintf(playlistPath, sizeof playlistPath, "tracks-a1/index-%d-%lld.m3u8", begin,
           static_cast<long long>(end) - begin);
  std::string playlist;
  long status = 0;
  GetWebPageDefault(playlist, base + playlistPath, status, "");
  // Leaving before fopen() means a missing playlist creates no output file.
  if (status != 200) return false;

  std::string hostPath;
  if (!io_host_path(path, hostPath)) return false;
  FILE* output = fopen(hostPath.c_str(), "wb+");
  if (!output) return false;

  const std::vector<std::string> lines = splitString(playlist, '\n');
  const size_t count = lines.size();
  // No percentage equals -1, so the first finished segment is always reported.
  int lastPercent = -1;
  bool spokenOnce = false;
  uint32_t lastSpoken = 0;
  bool done = true;
  for (size_t i = 0; i < count; ++i) {
    // Playlists written on other systems end their lines with CR LF.
    const std::string line = trimRight(lines[i], "\r");
    // Skipped lines still count towards the total and the index, so progress can jump over them.
    if (line.empty() || line[0] == '#') continue;
    const std::string address = base + "tracks-a1/" + line;
    printf("%s\n", address.c_str());
    // The first failure ends the loop, as a gap would go unnoticed in the sound. What was already
    // appended stays in the file, so the caller has to discard it when false is returned.
    if (!appendSegment(address, output)) {
      done = false;
      break;
    }
    // Counts lines, not segments: with ten lines of which the first four are comments, the first
    // segment has i = 4 and gives 5 * 100 / 10 = 50.
    const int percent = static_cast<int>((i + 1) * 100 / count);
    RetailMsgLog(kTag, "DEBUG",
                 "i=" + std::to_string(i) + " ts_urls.size()=" + std::to_string(count) +
                     " percents_done=" + std::to_string(percent) + "\n");
    if (percent != lastPercent) {
      printf("%d%% done\n", percent);
      fflush(stdout);
      const uint32_t now = GetTickCount();
      // The unsigned difference stays right when the tick counter wraps: from 4294967000 to 4705
      // is 5001 ms, enough to speak again. The separate flag lets the first report through even
      // when the counter itself is still below 5000.
      if (!spokenOnce || now - lastSpoken > kSpeakEveryMs) {
        AloudPercent(static_cast<uint64_t>(percent), 100);
        lastSpoken = now;
        spokenOnce = true;
      }
      lastPercent = percent;
    }
  }
  fclose(output);
  return done;
}
