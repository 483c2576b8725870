// The catalogue's list of time zones: each entry sets the device clock to the current time of
// its zone, taken from the network.
#pragma once

#include "internet/menu/VoiceMenuNode.h"

#include <string>
#include <vector>

// One "timezone" element of the list (texts UTF-8).
struct sTimezoneEntry {
  std::string id;
  std::string title;
  int offset = 0;  // seconds east of UTC
};

// The usable entries of a time-zone list in document order: elements that carry "id", "title"
// and an "offset" that reads as a whole number of seconds within a day. False when the body is
// not XML.
bool parseTimezoneList(const std::string& body, std::vector<sTimezoneEntry>& entries);

class TimezonesListNode : public VoiceMenuNode {
public:
  TimezonesListNode(const std::string& title, const std::string& listUrl);
  ~TimezonesListNode() override;

  void createChildren() override;
  VoiceMenuNodeKind nodeKind() override;

  const std::string& listUrl() const { return m_listUrl; }

private:
  std::string m_listUrl;
};

class TimezoneNode : public VoiceMenuNode {
public:
  // `title` Windows-1251.
  TimezoneNode(const std::string& title, int offsetSeconds);

  void execute() override;
  VoiceMenuNodeKind nodeKind() override;

  int offset() const { return m_offset; }

private:
  int m_offset;
};
