/*
 * Turns a list and station number into a path with FmVoiceLabelPath, so that the query and the
 * deletion address the same file, and asks the file layer to treat a missing label quietly in
 * both.
 */
#include "radio/fmstations/fm_labels.h"

#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/host_stat.h"
#include "radio/fm/fm_voice_label.h"

std::string fmVoiceLabel(int list, int station)
{
  std::string path;
  FmVoiceLabelPath(path, list, station);
  bool failureAnswer = false;
  const unsigned attributes = io_query_attributes(path.c_str(), eIoReportQuietMissing, true, &failureAnswer);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  return path;
}

bool fmDeleteVoiceLabel(int list, int station)
{
  std::string path;
  FmVoiceLabelPath(path, list, station);
  return delete_file_a(path.c_str(), eIoReportQuietMissing, true) == 1;
}
