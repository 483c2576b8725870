// The record folders of the internal card: their Windows-1251 names below
// "/Internal Card/RUNTIME/RECORDS" and the fixed medium ids that positions are stored under.
#pragma once

// Which record folder a recording or the internal recordings medium stands for.
enum enRecordFolderType : int {
  eRecFolderMemo = 0,
  eRecFolderVoice = 1,
  eRecFolderFm = 2,
  eRecFolderLineIn = 3,
  eRecFolderNone = 4,  // the whole records folder
};

constexpr const char* kRecordsRoot = "/Internal Card/RUNTIME/RECORDS";

// Names of recordings, "Запись NNNNN.mp3" in Windows-1251: the scan template that reads the
// number back and the template that writes a new name.
constexpr const char* kRecordScanTemplate = "\xc7\xe0\xef\xe8\xf1\xfc %5u.";
constexpr const char* kRecordNameTemplate = "\xc7\xe0\xef\xe8\xf1\xfc %5.5u.mp3";

// Folder names by enRecordFolderType 0..3: short notes, dictaphone, radio, line input.
constexpr const char* kRecordFolderNames[] = {
    "\xca\xee\xf0\xee\xf2\xea\xe8\xe5 \xe7\xe0\xec\xe5\xf2\xea\xe8",
    "\xc7\xe0\xef\xe8\xf1\xe8 \xe4\xe8\xea\xf2\xee\xf4\xee\xed\xe0",
    "\xc7\xe0\xef\xe8\xf1\xe8 \xf0\xe0\xe4\xe8\xee\xef\xf0\xe8\xb8\xec\xed\xe8\xea\xe0",
    "\xc7\xe0\xef\xe8\xf1\xe8 \xf1 \xeb\xe8\xed\xe5\xe9\xed\xee\xe3\xee \xe2\xf5\xee\xe4\xe0",
};

// Fixed ids of the record folders, by enRecordFolderType 0..3.
constexpr const char* kRecordFolderIds[] = {
    "26824C1AFD714197875722A8DEA0000A",
    "26824C1AFD714197875722A8DEA0000B",
    "26824C1AFD714197875722A8DEA0000C",
    "26824C1AFD714197875722A8DEA0000D",
};
