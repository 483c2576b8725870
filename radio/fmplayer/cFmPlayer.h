// The FM player: sub-functions 0 (exact tuning), 1 (found stations) and 2 (favourites) of the
// radio mode. It tunes the board's tuner through the hardware bridge, passes the tuner's audio
// (the codec's line input) through to the outputs, and speaks stations by voice label or
// frequency. One instance lives for the whole run; everything runs on the main thread.
#pragma once

#include <cstdint>

class cBoardCtl;
class cSettingsRuntime;

// The list a station number belongs to, as the player's mode names it.
enum eFmMode {
  eFmExactTuning = 0,
  eFmFoundStations = 1,
  eFmFavourites = 2,
  eFmInternet = 3,
};

// Antenna and sensitivity as the tuner's configuration request takes them, by address.
struct FmTunerConfig {
  int32_t antenna;      // 0 external (the headphone cable), 1 internal
  int32_t sensitivity;  // 0 low .. 2 high
};

class cFmPlayer {
public:
  // The one player, built on first use.
  static cFmPlayer& getInstance();

  // Runs the radio for sub-functions 0..2. `navFlag` is read at the start (1: navigation only,
  // nothing tuned) and written back at the end. 0 the user left, 1 the tuner did not start,
  // 2 JoystickUp (next sub-function), 3 JoystickDown (previous).
  int play(uint8_t* navFlag, bool announce);

  // Speaks the station: its voice label when there is one (true), else its frequency (false).
  bool sayStation(bool full);
  // The list's name, or the line input while a plug is in.
  void sayListName();
  // Play: the list's name and the station.
  void sayWhere();
  // Speaks a frequency in 10 kHz units ("not programmed" for one outside the band).
  void sayFrequency(int frequency, bool full);

  // Moves to the next (+1), previous (-1) or first (0) station of the list; false with the
  // station unchanged when there is none.
  bool goNextStation(int direction);
  // Makes station `number` on `frequency` current; false ("not programmed") outside the band.
  bool setStation(int number, int frequency);
  // Recomputes `_position` from the current list.
  void updatePosition();
  // Tunes `_freq` and switches the pass-through on; true when a station or the line input is
  // heard.
  bool applyTuning();
  // Seeks the next station up or down from the tuned frequency.
  void seek(bool up);
  // Starts the tuner with the stored sensitivity and the antenna of the headphone state.
  bool _init();
  void _deinit();

  // Station lists: the station of the stored index (offering a scan when the found list is
  // empty); true when a station with a frequency is current.
  bool loadCurrentStation();
  // Stores the sub-function, index and station row unless in navigation (or when forced).
  void saveState(bool force);
  // Scans the band into the found list: stations stored, 0 none, -1 the tuner did not start.
  int ScanWholeBandAndSave();
  // Offers the scan; true when confirmed and a station was found.
  bool askScanBand();
  // SetBookmark: stores the station as a favourite under a number the user picks.
  void saveFavourite();
  // Removes the current station after confirmation; true when removed.
  bool removeStation();

  // Fields, main thread only.
  uint8_t _navMode = 0;
  cSettingsRuntime* settings = nullptr;
  int32_t _mode = eFmFoundStations;
  int32_t _number = 0;
  int32_t _freq = 0;
  int32_t _position = 0;
  uint8_t _tunerOn = 0;
  uint32_t _idleSince = 0;
  uint8_t _speakerForced = 0;
  cBoardCtl* board = nullptr;

private:
  cFmPlayer();

  // One pass of the key handling; false when the key leaves the loop with `result` set.
  bool handleKey(int key, int& result);
  void handleJacks();
  void firstStation();
  // After a removal: the next station, else the previous; false when the list is empty.
  bool moveAfterRemoval();
  void stationKey(int direction);
  void fineTune(int step);

  // The line-in plug state seen by the previous pass, for its plug and unplug events.
  bool m_lineInSeen = false;
};
