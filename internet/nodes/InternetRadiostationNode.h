// A catalogue entry of an internet radio station: Play fetches the station's document, plays
// its medium-quality stream until a key and then offers to keep the station among the user's
// favourites; the context menu reads the station's description.
#pragma once

#include "internet/menu/VoiceMenuNode.h"
#include "internet/nodes/internet_radiostation.h"

#include <string>

class InternetRadiostationNode : public VoiceMenuNode {
public:
  // `title` Windows-1251; `infoUrl` the address of the station document.
  InternetRadiostationNode(const std::string& title, const std::string& infoUrl);
  ~InternetRadiostationNode() override;

  void execute() override;
  void contextMenu() override;
  VoiceMenuNodeKind nodeKind() override;

  // The station's description (UTF-8) from a fresh fetch of its document; "Аннотация
  // недоступна." when the document does not parse; empty after a failed fetch, which is spoken.
  static std::string annotation(InternetRadiostationNode* node);
  // The annotation entry's Play handler (`node` is the station node): reads the annotation as
  // a document. False, so that the menu is left afterwards.
  static bool sayAnnotation(int context, void* node);

  const std::string& infoUrl() const { return m_infoUrl; }
  const InetStationInfo& station() const { return m_station; }

private:
  std::string m_infoUrl;
  InetStationInfo m_station;
};
