/*
 * Builds a label's path from its list's folder and station number without touching the card, so
 * list 2, station 12 ends in FAV/12.MP3.
 */
#include "radio/fm/fm_voice_label.h"

namespace {

const char* listFolder(int list)
{
  if (list == 0 || list == 1) return "FOUND";
  if (list == 2) return "FAV";
  return "TV";
}

}  // namespace

std::string& FmVoiceLabelPath(std::string& path, int list, int station)
{
  path = "/Internal Card/RUNTIME/FMRADIO/LABELS/";
  path += listFolder(list);
  path += "/" + std::to_string(station) + ".MP3";
  return path;
}
