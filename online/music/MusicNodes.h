// The menu entries of the three music services: a search entry per service (typed or spoken
// query) whose children are the tracks found; Play on a track plays it and its context menu
// saves it to the external card.
#pragma once

#include "internet/menu/VoiceMenuNode.h"

#include <string>

class YandexMusicSearchNode : public VoiceMenuNode {
public:
  YandexMusicSearchNode(const std::string& title, bool keyboard);
  void createChildren() override;
  void removeChildren() override;
  void execute() override;
  bool keyboard() const { return m_keyboard; }

private:
  bool m_keyboard;
};

class YandexMusicTrackNode : public VoiceMenuNode {
public:
  YandexMusicTrackNode(const std::string& title, const std::string& trackId, const std::string& albumId,
                       const std::string& storageDir);
  void execute() override;
  void contextMenu() override;
  // The save entry's Play handler (`node` is the track); false, so the menu closes.
  static bool saveTrack(int context, void* node);
  const std::string& trackId() const { return m_trackId; }
  const std::string& albumId() const { return m_albumId; }

private:
  std::string m_trackId;
  std::string m_albumId;
  std::string m_storageDir;
};

class VritmeMusicSearchNode : public VoiceMenuNode {
public:
  VritmeMusicSearchNode(const std::string& title, bool keyboard);
  void createChildren() override;
  void removeChildren() override;
  bool keyboard() const { return m_keyboard; }

private:
  bool m_keyboard;
};

class VritmeMusicTrackNode : public VoiceMenuNode {
public:
  VritmeMusicTrackNode(const std::string& title, const std::string& address);
  // Streams the track until any key, which stops it.
  void execute() override;
  void contextMenu() override;
  static bool saveTrack(int context, void* node);
  const std::string& address() const { return m_address; }

private:
  std::string m_address;
};

class Mp3VcMusicSearchNode : public VoiceMenuNode {
public:
  Mp3VcMusicSearchNode(const std::string& title, bool keyboard);
  void createChildren() override;
  void removeChildren() override;
  bool keyboard() const { return m_keyboard; }

private:
  bool m_keyboard;
};

class Mp3VcMusicTrackNode : public VoiceMenuNode {
public:
  Mp3VcMusicTrackNode(const std::string& title, const std::string& dataMp3, const std::string& oid);
  void execute() override;
  void contextMenu() override;
  static bool saveTrack(int context, void* node);
  const std::string& dataMp3() const { return m_dataMp3; }
  const std::string& oid() const { return m_oid; }

private:
  std::string m_dataMp3;
  std::string m_oid;
};
