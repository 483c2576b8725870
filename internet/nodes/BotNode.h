// The catalogue's chat bot as a menu entry: Play records a spoken question, sends it and
// speaks the answer. The dialogue id the bot returns ties the next question to the same
// conversation for as long as the node lives.
#pragma once

#include "internet/menu/VoiceMenuNode.h"

#include <string>

// The two strings of a bot answer (UTF-8); false when the body is no JSON object holding both
// "dialog_id" and "answer" as strings.
bool parseBotAnswer(const std::string& body, std::string& dialogId, std::string& answer);

class BotNode : public VoiceMenuNode {
public:
  // `title` Windows-1251; `botUrl` the bot service's address.
  BotNode(const std::string& title, const std::string& botUrl);
  ~BotNode() override;

  void execute() override;
  VoiceMenuNodeKind nodeKind() override;

  const std::string& botUrl() const { return m_botUrl; }
  const std::string& dialogId() const { return m_dialogId; }

private:
  std::string m_botUrl;
  std::string m_dialogId;
};
