// The steps of one hold of a rewind key, shared by the players that preview two seconds after
// each jump: the first jump is short and every later one longer, so a long hold crosses an
// episode fast while a tap stays precise.
#pragma once

class cHeldRewind {
public:
  enum eAsk { eAskNone, eAskBackward, eAskForward };

  // The rewind that the pending `key` or the hold asks for; `heldMs` is kbd_get_rewind_ms (0:
  // nothing held, below 0: held backward). A released hold starts the steps over and sets
  // `previewEnded` when a preview ran then, since that preview stopped the stream.
  eAsk read(int key, int heldMs, bool& previewEnded);
  int jumpMs() const;
  // The jump landed and its preview runs; the hold's next jump is longer.
  void landed();
  // A jump is under way or failed: no preview runs.
  void cancel() { m_previewing = false; }
  void reset()
  {
    m_step = 0;
    m_previewing = false;
  }
  bool previewing() const { return m_previewing; }

private:
  int m_step = 0;
  bool m_previewing = false;
};
