// The TV archive's menu entries: the archive lists the offered channels, a channel lists its
// archived programmes newest first, and a programme reads its description on Play and saves its
// sound track to the external card from its context menu.
#pragma once

#include "internet/menu/VoiceMenuNode.h"

#include <string>

class LimeHDArchNode : public VoiceMenuNode {
public:
  explicit LimeHDArchNode(const std::string& title);
  void createChildren() override;
  void removeChildren() override;
};

class LimeHDArchChannelNode : public VoiceMenuNode {
public:
  LimeHDArchChannelNode(const std::string& name, int channelId);
  void createChildren() override;
  void removeChildren() override;
  int channelId() const { return m_channelId; }

private:
  int m_channelId;
};

class LimeHDArchTelecastNode : public VoiceMenuNode {
public:
  explicit LimeHDArchTelecastNode(const std::string& title);
  void execute() override;
  void contextMenu() override;
  // The save entry's Play handler (`node` is the programme); false, so the menu closes.
  static bool saveTelecast(int context, void* node);

  std::string description;  // Windows-1251
  std::string archiveBase;
  int begin = 0;
  int end = 0;
};
