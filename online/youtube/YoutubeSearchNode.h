// The catalogue's YouTube search entry, spoken or typed: opening it asks a query, sends it to
// the catalogue's search address and lists the videos of the answer.
#pragma once

#include "internet/menu/VoiceMenuNode.h"

#include <string>

extern const std::string kTagYoutubeSearchNode;

class YoutubeSearchNode : public VoiceMenuNode {
public:
  // `title` Windows-1251; `searchUrl` the absolute address of the catalogue's search.
  YoutubeSearchNode(const std::string& title, const std::string& searchUrl, bool keyboard);
  ~YoutubeSearchNode() override;

  void createChildren() override;
  void removeChildren() override;
  // The search hint.
  void execute() override;
  VoiceMenuNodeKind nodeKind() override;

  const std::string& searchUrl() const { return m_searchUrl; }
  bool keyboard() const { return m_keyboard; }

private:
  std::string m_searchUrl;
  bool m_keyboard;
};
