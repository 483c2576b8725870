#include "internet/nodes/InternetRadiostationNode.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/MenuElement.h"
#include "app/menus/confirm.h"
#include "app/menus/menu_engine.h"
#include "app/menus/settings_params.h"
#include "app/text/url_redact.h"
#include "internet/webhelpers/bass_curl_stream.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_status_aloud.h"
#include "internet/webhelpers/web_strings.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/wince/threads.h"
#include "sound/bassio/bass_errors.h"
#include "sound/docread/cSynthFileDbSimplified.h"
#include "sound/messages/playmsg.h"
#include "storage/kvradb/dbInternetStations.h"


namespace {

constexpr const char* kHelp = "HLPID_INTERNET_MODE";
constexpr const char* kExecute = "InternetRadiostationNode::execute";
constexpr DWORD kConfigNetTimeout = 11;
constexpr DWORD kConfigNetAgent = 16;
constexpr DWORD kConfigNetProxy = 17;
constexpr DWORD kConfigNetPrebufWait = 60;
// The agent of stations whose document names none; some stations refuse unknown players.
constexpr char kDefaultAgent[] = "varuriduduvivu405";
constexpr char kNoAnnotation[] = "Аннотация недоступна.";

bool answerPlay(int, void*)
{
  return true;
}

MenuElement g_annotationItem(nullptr, eMenuAction, "MSGID_BOOK_ANNOTATION", nullptr, 0, nullptr, nullptr, nullptr,
                             nullptr, InternetRadiostationNode::sayAnnotation, nullptr, nullptr, kHelp, 0);
MenuElement g_eqItem = eq_settings_element();

// A diagnostic line of the station's start-up, with what a slow or failed start needs.
#define IRNODE_DIAG(what)                                                                                        \
  sdlog_message("%s(%u): IRNODE_DIAG %s ticks=%u thread=%lu err=%d\n", kExecute, static_cast<unsigned>(__LINE__), \
                what, GetTickCount(), static_cast<unsigned long>(GetCurrentThreadId()), BASS_ErrorGetCode())

// Takes key codes until one arrives: a key or a player event.
int waitForKey()
{
  int key = 0;
  while (key == 0) {
    Sleep(100);
    key = kbd_get_key(0, false);
  }
  return key;
}

}  // namespace

InternetRadiostationNode::InternetRadiostationNode(const std::string& title, const std::string& infoUrl)
    : VoiceMenuNode(title, std::string()), m_infoUrl(infoUrl)
{
}

InternetRadiostationNode::~InternetRadiostationNode() = default;

VoiceMenuNodeKind InternetRadiostationNode::nodeKind()
{
  return eNodeLeaf;
}

void InternetRadiostationNode::execute()
{
  VoiceMenuNode::execute();
  dbInternetStations* favourites = dbInternetStations::getInstance();
  RetailMsgLog(kTagInternetRadiostationNode, "DEBUG", "InternetRadiostationNode::execute()");
  IRNODE_DIAG("fetch");
  std::string body;
  long status = 0;
  GetWebPageDefault(body, m_infoUrl, status, "");
  IRNODE_DIAG(("fetched status=" + std::to_string(status)).c_str());
  if (status != 200 || !parseInternetRadiostationXml(body, m_station)) {
    // No answer at all was said by the fetch itself; an error page or a broken document would
    // leave the user in silence after the title.
    if (status != 0) SayMessageOrSignal("MSGID_NO_INET_STATION", true);
    return;
  }

  BASS_SetConfig(kConfigNetTimeout, 10000);
  IRNODE_DIAG(("version=" + std::to_string(BASS_GetVersion())).c_str());
  // Only the 8-bit agent is set: the audio library is 2.4.12 or later.
  const std::string agent = m_station.user_agent.empty() ? kDefaultAgent : m_station.user_agent;
  if (!BASS_SetConfigPtr(kConfigNetAgent, agent.c_str())) {
    const int code = BASS_ErrorGetCode();
    sdlog_error("%s(%u): BASS_SetConfigPtr failed err=%d, errstr=%s\n", kExecute, static_cast<unsigned>(__LINE__),
                code, Bass_ErrorCodeName(code));
  }
  BASS_SetConfig(kConfigNetPrebufWait, 1);
  BASS_SetConfigPtr(kConfigNetProxy, nullptr);
  IRNODE_DIAG("configured");

  // The stream is fetched by our own client, which never sees BASS's agent: it is handed the
  // agent BASS was given, so that stations without one of their own still get the default.
  const bool web = isWebUrl(m_station.url_med);
  int openError = 0;
  const HSTREAM stream =
      web ? BASS_StreamCreateCURL(m_station.url_med.c_str(), 0, agent.c_str(), nullptr, &openError) : 0;
  IRNODE_DIAG(("created stream=" + std::to_string(stream)).c_str());
  if (stream) {
    SayMessageOrSignal("MSGID_SHELVE_PRE", true);
    BASS_ChannelPlay(stream, FALSE);
    waitForKey();
    BASS_StreamFree(stream);
    // The key that stopped the stream may come again as it is released or held.
    kbd_get_key(0, false);
  } else {
    if (!web) {
      sdlog_error("%s(%u): not a web address, file '%s'\n", kExecute, static_cast<unsigned>(__LINE__),
                  redact_url(m_station.url_med).c_str());
    } else {
      const int code = openError != 0 ? openError : BASS_ErrorGetCode();
      sdlog_error("%s(%u): BASS_ErrorGetCode() err=%d, errstr=%s, file '%s'\n", kExecute,
                  static_cast<unsigned>(__LINE__), code, Bass_ErrorCodeName(code),
                  redact_url(m_station.url_med).c_str());
    }
    // A stream that does not open is a station the user cannot hear: said, not left silent.
    SayMessageOrSignal("MSGID_NO_INET_STATION", true);
  }

  if (favourites->is_already_appended_InternetStation(m_station.station_uid)) {
    SayMessageOrSignal("MSGID_INET_STATION_ALREADY", true);
    return;
  }
  SayMessageOrSignal("MSGID_INET_STATION_ADD_HINT", true);
  if (!WaitConfirm()) return;
  if (favourites->append_InternetStation(m_station.station_uid, m_station.url_hi, m_station.url_med,
                                         m_station.url_lo, m_station.user_agent, m_station.title, m_station.desc,
                                         false, true)) {
    SayMessageOrSignal("MSGID_APPENDED", true);
  }
}

void InternetRadiostationNode::contextMenu()
{
  MenuElement* items[] = {&g_annotationItem, &g_eqItem, nullptr};
  MenuElement menu(items, eMenuSubmenu, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, answerPlay, nullptr,
                   nullptr, kHelp, 0);
  EnterMenu(&menu, this, true, kHelp, false);
  VoiceMenuNode::execute();
}

std::string InternetRadiostationNode::annotation(InternetRadiostationNode* node)
{
  std::string body;
  long status = 0;
  GetWebPageDefault(body, node->m_infoUrl, status, "");
  if (status != 200) {
    AloudServerStatus(status);
    return std::string();
  }
  if (!parseInternetRadiostationXml(body, node->m_station)) return kNoAnnotation;
  return node->m_station.desc;
}

bool InternetRadiostationNode::sayAnnotation(int, void* node)
{
  const std::string text = annotation(static_cast<InternetRadiostationNode*>(node));
  if (!text.empty()) {
    cSynthFileDbSimplified reader(kHelp);
    reader.playStringAsDocfileUtf8(text);
  }
  return false;
}
