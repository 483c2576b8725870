// The play result: what ended a playback, which the caller's loop acts on (a key's meaning,
// the end of a fragment or range, a rewind carried past either end, or a failure).
#pragma once

enum PlayResult {
  ePlayError = 0,
  ePlayContinue = 1,
  ePlayNoFilesFound = 2,
  ePlayStop = 3,
  ePlayFragmentCompleted = 4,
  ePlayRangeCompleted = 5,
  ePlayNavKey = 6,
  ePlayRewindForward = 7,
  ePlayRewindBackward = 8,
  ePlayKeyNext = 11,
  ePlayKeyPrevious = 12,
  ePlayKeySetBookmark = 13,
  ePlayKeyUp = 14,
  ePlayKeyDown = 15,
  ePlayKeyJumpCancel = 16,
  ePlayKeyJumpRepeat = 17,
  ePlayKeySleep = 18,
  ePlayKeyPlay = 19,
  ePlayKeyMenu = 20,
  ePlayKeyGoBegin = 21,
  ePlayKeyHelp = 22,
  ePlayBadFile = 23,
  ePlayRemoteKeyK = 26,
  ePlayRemoteKeyL = 27,
  ePlayForbidden = 29,
  ePlayCancelled = 30,
};

// The name of a result for the logs ("ePlayStop"); "?" for the values the logs never name.
const char* PlayResultName(int result);
