#include "internet/nodes/BotNode.h"

#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"
#include "internet/speech/speech_input.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_strings.h"
#include "internet/webhelpers/web_status_aloud.h"
#include "sound/messages/playmsg.h"

#include <cjson/cJSON.h>

#include <cstdio>

namespace {

constexpr long kBotTimeoutSeconds = 180;
constexpr int kQuestionMs = 5000;

}  // namespace

bool parseBotAnswer(const std::string& body, std::string& dialogId, std::string& answer)
{
  cJSON* root = cJSON_ParseWithLength(body.c_str(), body.size());
  const cJSON* id = cJSON_GetObjectItemCaseSensitive(root, "dialog_id");
  const cJSON* text = cJSON_GetObjectItemCaseSensitive(root, "answer");
  const bool ok = cJSON_IsObject(root) && cJSON_IsString(id) && cJSON_IsString(text);
  if (ok) {
    dialogId = id->valuestring;
    answer = text->valuestring;
  }
  cJSON_Delete(root);
  return ok;
}

BotNode::BotNode(const std::string& title, const std::string& botUrl)
    : VoiceMenuNode(title, std::string()), m_botUrl(botUrl)
{
}

BotNode::~BotNode() = default;

VoiceMenuNodeKind BotNode::nodeKind()
{
  return eNodeLeaf;
}

void BotNode::execute()
{
  // Nothing recognised is still a question: the bot answers it as it sees fit.
  const std::string question = iconv_wide_to_utf8(VoiceToText(kQuestionMs));
  SayTextUtf8(question.c_str());
  std::string url = m_botUrl + "?request_msg=" + curlEscapeString(question);
  // The id comes from the service; escaped so that it cannot add parameters of its own.
  if (!m_dialogId.empty()) url += "&dialog_id=" + curlEscapeString(m_dialogId);

  std::string body;
  long status = 0;
  GetWebPage(body, url, std::string(), status, std::string(), kBotTimeoutSeconds);
  if (status == 200) {
    std::string dialogId;
    std::string answer;
    if (!parseBotAnswer(body, dialogId, answer)) {
      // Not the bot's answer: the conversation stays as it was.
      SayMessageOrSignal("MSGID_SERVER_ERROR", true);
      return;
    }
    m_dialogId = dialogId;
    std::printf("%s\n", iconv_utf8_to_cp866(answer).c_str());
    InetPlayer::stop(InetPlayer::instance());
    InetPlayer::say(InetPlayer::instance(), speakable_text_cp1251(answer));
  } else {
    AloudWebFailure(status);
  }
}
