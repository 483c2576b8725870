// A catalogue entry of an FM station: Play reads the station's frequency from its document
// and says it; nothing is tuned.
#pragma once

#include "internet/menu/VoiceMenuNode.h"

#include <string>

class FMRadiostation : public VoiceMenuNode {
public:
  // `title` Windows-1251; `infoUrl` the address of the station document.
  FMRadiostation(const std::string& title, const std::string& infoUrl);
  ~FMRadiostation() override;

  void execute() override;

  const std::string& infoUrl() const { return m_infoUrl; }
  // In 10 kHz units as the FM receiver counts; 0 until a document gave one.
  int frequency() const { return m_frequency; }

  // The document's frequency in 10 kHz units: its leading decimal digits, a value up to 1080
  // taken as 100 kHz units (1015 is 101.5 MHz), a larger one as 10 kHz units. 0 when the text
  // is not XML, has no single frequency or no leading digit.
  static int parseFrequency(const std::string& xml);

private:
  std::string m_infoUrl;
  int m_frequency = 0;
};
