/*
 * Turns a play result into its name through two tables, one for each run of consecutive values; a
 * value outside the known ones gives "?".
 */
#include "sound/player/PlayResult.h"

namespace {

constexpr const char* kLowNames[] = {
    "ePlayError", "ePlayContinue", "ePlayNoFilesFound", "ePlayStop", "ePlayFragmentCompleted",
    "ePlayRangeCompleted", "ePlayNavKey", "ePlayRewindForward", "ePlayRewindBackward",
};

constexpr const char* kKeyNames[] = {
    "ePlayKeyNext", "ePlayKeyPrevious", "ePlayKeySetBookmark", "ePlayKeyUp", "ePlayKeyDown", "ePlayKeyJumpCancel",
    "ePlayKeyJumpRepeat", "ePlayKeySleep", "ePlayKeyPlay", "ePlayKeyMenu", "ePlayKeyGoBegin",
};

}  // namespace

const char* PlayResultName(int result)
{
  // The value is the index itself, so the table must follow the order of the enum from 0.
  if (result >= ePlayError && result <= ePlayRewindBackward) return kLowNames[result];
  if (result >= ePlayKeyNext && result <= ePlayKeyGoBegin) return kKeyNames[result - ePlayKeyNext];
  if (result == ePlayCancelled) return "ePlayCancelled";
  return "?";
}
