// Reading an arbitrary UTF-8 text (a description from an online service, say) as a document:
// the text is converted into a temporary sentence database, with progress sounds while the
// converter runs, read with the document keys, and the temporary files are removed.
#pragma once

#include "sound/docread/cSynthFileDb.h"

#include <cstdint>
#include <memory>
#include <string>

class SoundLoopThread;

class cSynthFileDbSimplified : public cSynthFileDb {
public:
  // `helpId` ("HLPID_...") is kept for the owner's context help.
  explicit cSynthFileDbSimplified(const char* helpId);
  ~cSynthFileDbSimplified() override;

  const std::string& helpId() const { return m_helpId; }

  // Converts and reads the text; the result of play, or 0 when the text could not be prepared
  // or the conversion left nothing to read. The temporary files never outlive the call.
  int playStringAsDocfileUtf8(const std::string& utf8);

  // The converter's progress callback (`self` is the reader): 1 asks it to stop, when Stop or
  // a joystick key waits (the key stays waiting for the reader); other keys are dropped.
  static int onNtrProgress(int progress, void* self);

private:
  int convertAndRead(const std::string& source, const std::string& dest);

  std::string m_helpId;
  int m_lastProgress = -1;
  uint32_t m_startTick = 0;
  std::unique_ptr<SoundLoopThread> m_progressSound;
};
