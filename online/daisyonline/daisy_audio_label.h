// The audio label of a DAISY Online menu entry as the menu plays it. The label is fetched into
// a temporary file the first time it is wanted, so that a label the library does not give (no
// answer, an HTTP error, an empty body) is known before anything is played, and the entry's
// text label is said in its place instead of nothing.
#pragma once

#include <string>

class cDaisyAudioLabel {
public:
  explicit cDaisyAudioLabel(std::string uri);
  // Removes the fetched copy.
  ~cDaisyAudioLabel();
  cDaisyAudioLabel(const cDaisyAudioLabel&) = delete;
  cDaisyAudioLabel& operator=(const cDaisyAudioLabel&) = delete;

  // The URI as the service named it.
  const std::string& uri() const { return m_uri; }
  // The device path of the fetched copy; empty when there is no label or it could not be
  // fetched. The first call fetches; a pending key ends the fetch (the key stays pending) and
  // the next call tries again; any other failure is not tried again for this entry.
  std::string playable();

private:
  enum eState { eUnfetched, eFetched, eUnavailable };
  eState fetch();

  std::string m_uri;
  std::string m_copyDevicePath;
  std::string m_copyHostPath;
  eState m_state = eUnfetched;
};
