/*
 * Plays one news item and saves its text to the card. Play first asks the address for its content
 * type. The answer leads to a spoken error, to the returned body being spoken, to audio playback,
 * or to the catalogue service extracting the text for the document reader. Saving asks for the
 * extraction again instead of keeping what Play read, and puts the text in a fixed runtime file
 * before it turns to the card. The paths share nothing but the node's address and title.
 */
#include "online/news/NewsListNode.h"

#include "app/log/sdlog.h"
#include "app/text/IconvConverter.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/plain_files.h"
#include "internet/catalog/sivracatalog.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_status_aloud.h"
#include "online/news/card_save.h"
#include "online/news/news_text.h"
#include "online/youtube/search_query.h"
#include "sound/docread/cSynthFileDbSimplified.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/player/PlayResult.h"
#include "sound/player/cPlayFile3.h"
#include "storage/upkeep/storage_upkeep.h"

#include <cstdio>

const std::string kTagNewsItemNode = "NewsItemNode";

namespace {

constexpr const char* kHelp = "HLPID_INTERNET_MODE";
constexpr char kEncyclopediaDomain[] = "wikipedia.org/";
constexpr char kNewsFile[] = "/Internal Card/RUNTIME/news.txt";
constexpr char kNewsCard[] = "/External Card";
constexpr char kNewsFolder[] = "/External Card/Сохраненные новости и статьи";
constexpr long kExtractTimeout = 30;

const char* const kAudioTypes[] = {"audio/mpeg", "audio/mp3", "audio/mp4",      "audio/aac",
                                   "audio/ogg",  "audio/vorbis", "audio/x-ms-wma", "binary/octet-stream"};
const char* const kAudioExtensions[] = {".mp3", ".mp4", ".aac", ".ogg", ".wma"};

// The folder name is written in UTF-8 here; the file layer takes Windows-1251.
std::string newsFolder()
{
  return iconv_utf8_to_cp1251(kNewsFolder);
}

void sayStatusPhrase(long status, const std::string& body)
{
  cComplexPhrase phrase(0);
  phrase.appendMessage("MSGID_SERVER_ERROR");
  phrase.appendNumber(static_cast<int>(status), 0);
  if (!body.empty()) phrase.appendString(body);
  phrase.flush(eSoundProfileNarrator);
}

}  // namespace

std::string newsItemUserAgent(const std::string& address)
{
  if (address.find(kEncyclopediaDomain) == std::string::npos) return std::string();
  char agent[160];
  std::snprintf(agent, sizeof agent, "SivraFlashPlayer/%u.%u (%s/contacts)", 302u, 1u,
                serviceAddress(eServiceMakerSecond).c_str());
  return agent;
}

bool isNewsAudio(const std::string& contentType, const std::string& address)
{
  // Types are compared whole and case-sensitively. One with a parameter, such as "audio/mpeg;
  // charset=x", fails here and leaves the decision to the address.
  for (const char* type : kAudioTypes) {
    if (contentType == type) return true;
  }
  for (const char* extension : kAudioExtensions) {
    // Searching the whole address keeps "clip.mp3?x=1" audio although the extension is not at its
    // end.
    if (address.find(extension) != std::string::npos) return true;
  }
  return false;
}

NewsItemNode::NewsItemNode(const std::string& title, const std::string& address, const std::string& description)
    : VoiceMenuNode(title, std::string()), m_address(address), m_description(description)
{
}

NewsItemNode::~NewsItemNode() = default;

VoiceMenuNodeKind NewsItemNode::nodeKind()
{
  return eNodeLeaf;
}

void NewsItemNode::execute()
{
  static const char kName[] = "NewsItemNode::execute";
  RetailMsgLog(kTagNewsItemNode, "DEBUG", "NewsItemNode::execute()\r");
  sdlog_message("%s+\n", kName);
  const std::string agent = newsItemUserAgent(m_address);
  std::string contentType;
  long status = 0;
  int64_t length = -1;
  std::string body;
  GetContentType(contentType, m_address, agent, status, length, body);
  // This is tested before the status, so a request that leaves the type empty ends with the
  // connect message whatever status it set.
  if (contentType.empty()) {
    SayMessageOrSignal("MSGID_CONNECT_ERROR", true);
    return;
  }
  if (status != 0 && status != 200) {
    sayStatusPhrase(status, body);
    // An error status without a body is announced, but Play goes on: the address may still count
    // as audio or be extracted by the catalogue. With a body, the phrase has already spoken it.
    if (!body.empty()) return;
  }
  if (!body.empty()) {
    // Only the retry with GET brings a body: a text page that refused HEAD.
    cComplexPhrase phrase(0);
    phrase.appendString(body);
    phrase.flush(eSoundProfileNarrator);
    return;
  }
  sdlog_message("%s: mime type: '%s'\n", kName, contentType.c_str());
  // Audio has to leave here, before the catalogue is asked to extract text from it.
  if (isNewsAudio(contentType, m_address)) {
    execute_podcast();
    return;
  }
  sdlog_message("%s: svrcatalog request.\n", kName);
  std::string text;
  long extracted = 0;
  GetWebPage(text, sivracatalogExtractUrl(m_address), agent, extracted, "", kExtractTimeout);
  sdlog_debug("%s: extracted status=%ld bytes=%u\n", kName, extracted, static_cast<unsigned>(text.size()));
  if (extracted == 200) {
    sdlog_message("%s: construct text player begin\n", kName);
    cSynthFileDbSimplified reader(kHelp);
    sdlog_message("%s: construct text player end\n", kName);
    sdlog_message("%s: play extracted text begin\n", kName);
    const int result = reader.playStringAsDocfileUtf8(text);
    sdlog_message("%s: play extracted text end result=%d\n", kName, result);
    // Spoken whatever the reader returned, as the result is only logged.
    AloudStop(true);
  } else if (extracted == 404) {
    SayMessageOrSignal("MSGID_PAGE_NOT_FOUND", true);
  } else if (extracted != 0) {
    // A failed connection was spoken by the request itself.
    sdlog_debug("%s: construct error phrase begin\n", kName);
    // Other statuses are spoken by number, for example 500 as the server error followed by 500.
    // The body is left out because here it would be the extraction service's, not the page's.
    sayStatusPhrase(extracted, std::string());
    sdlog_debug("%s: construct error phrase end\n", kName);
  }
}

void NewsItemNode::execute_podcast()
{
  static const char kName[] = "NewsItemNode::execute_podcast";
  sdlog_message("%s+\n", kName);
  VoiceMenuNode::execute();
  InetPlayer::stop(InetPlayer::instance());
  // Both live outside the loop and are passed by address, so each further round starts from the
  // position the last one left.
  int position = 0;
  unsigned duration = 0;
  for (bool playing = true; playing;) {
    const int result = PlayFileOrUrl(m_address.c_str(), &position, 0, &duration, 0, 0, -1);
    // The Play key repeats the title and goes round again; for other results resultPlayGoesOn
    // decides whether to continue.
    if (result == ePlayKeyPlay) {
      VoiceMenuNode::execute();
    } else {
      playing = resultPlayGoesOn(result, position, this);
    }
  }
  // Done once, after the loop, so that a repeated round does not lose the cached audio.
  delete_cache_file(m_address, true);
  sdlog_message("%s-\n", kName);
}

void NewsItemNode::contextMenu()
{
  // Built on the first call and shared by the items' menus, so it holds no node; the node is
  // handed to runResultContextMenu separately.
  static MenuElement saveItem = makeResultSaveItem("MSGID_SAVE_TEXTFILE_TO_SD", saveText);
  runResultContextMenu(saveItem, this);
  VoiceMenuNode::execute();
}

bool NewsItemNode::saveText(int, void* object)
{
  auto* node = static_cast<NewsItemNode*>(object);
  std::string text;
  long status = 0;
  GetWebPageDefault(text, sivracatalogExtractUrl(node->m_address), status, "");
  // Nothing has been written yet, so a failed extraction leaves both the runtime file and an
  // earlier save as they were.
  if (status != 200) {
    AloudServerStatus(status);
    return false;
  }
  // Written in its final encoding first, so that the size measured below is the size the card
  // needs: a Cyrillic letter takes two bytes in UTF-8 but one in Windows-1251.
  write_string_to_file(iconv_utf8_to_cp1251(text), "%s", kNewsFile);
  if (!is_directory_a(kNewsCard, eIoReportQuietMissing, false)) {
    AloudNoExternalCard();
    return false;
  }
  const std::string folder = newsFolder();
  uint64_t size = 0;
  if (get_file_size64(kNewsFile, &size, eIoReportSilent, true) != 1) {
    AloudError();
    return false;
  }
  if (!makeCardFolderFor(folder, size, eIoReportQuietMissing, true)) return false;
  // A slash in the title would otherwise name another folder: "a/b: c?" is saved as "a_b_ c_.txt".
  // Titles that reduce to the same name replace each other's file.
  if (saveCopyToCard(kNewsFile, folder + "/" + makeSafeFileName(node->m_title) + ".txt")) {
    SayMessageOrSignal("MSGID_DONE", true);
  } else {
    AloudError();
  }
  return false;
}
