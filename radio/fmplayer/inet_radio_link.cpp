/*
 * Holds the one link slot, created on first use and shared by its callers.
 */
#include "radio/fmplayer/inet_radio_link.h"

cHookSlot<sInetRadioLink>& inet_radio_link()
{
  static cHookSlot<sInetRadioLink> slot;
  return slot;
}
