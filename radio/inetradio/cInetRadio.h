// The internet radio: sub-function 3 of the radio mode. It plays the user's favourite internet
// stations (inet_stations6) through BASS network streams, refreshes a station's stream
// addresses from the catalogue service by station id, reconnects a stopped or stalled stream,
// and records the playing stream into an MP3 file. One instance lives for the whole run; the
// play loop and every station operation run on the main thread, the encoder callback on
// BASS's encoder thread.
#pragma once

#include "storage/media/cRecStorage.h"

#include <cstdint>
#include <string>

class dbInternetStations;
struct FileDescriptor;

enum eInetChannelState : int32_t {
  eInetIdle = 0,
  eInetReconnectPending = 1,
  eInetReconnecting = 2,
  eInetNormal = 3,
};

enum eInetRecState : int32_t {
  eInetRecNone = 0,
  eInetRecRecording = 1,
  eInetRecPaused = 2,
};

class cInetRadio {
public:
  // The one radio, built on first use.
  static cInetRadio& getInstance();
  ~cInetRadio();
  cInetRadio(const cInetRadio&) = delete;
  cInetRadio& operator=(const cInetRadio&) = delete;

  // The built-in stations, once per run.
  void addDefaultStations();
  // The station of "fm_inet_idx" (else the first one) and the quality of "stream_quality".
  void loadCurrentStation();
  // Runs sub-function 3. `navFlag` is read at the start and written back on every pass.
  // 0 the user left, 2 JoystickUp (next sub-function), 3 JoystickDown (previous).
  int play(uint8_t* navFlag, bool announce);
  // "fm_inet_idx" = the current station's number when there is one (not flushed).
  void storeIndex();

  // The radio context menu's operations.
  void sayQuality(int quality);
  bool selectQuality(int quality);
  bool removeStation();

  // 1 the catalogue answered with the station, 0 it does not know it, -1 no answer. Texts
  // UTF-8.
  int getInetStationUrls(const std::string& stationId, std::string& title, std::string& descr,
                         std::string& high, std::string& medium, std::string& low, std::string& userAgent);

  // Station moves: -1 previous, +1 next, 0 the current one again; false when none remains.
  bool goNextStation(int direction);
  bool goFirstStation();
  // Play: the sub-function, the title and, within 5 s of the previous Play, the description.
  void sayWhere();
  void sayStationTitle(const std::string& stationId);
  void sayStationDescr(const std::string& stationId);

  // Starts (or resumes) the current station unless in navigation mode; false when it cannot.
  // A start the user asked for says why the network is missing; the keep-alive's retries
  // (`retry`) stay silent, or a lost network would be announced every 30 s.
  bool _start(bool retry = false);
  // One step of the reconnect state machine; called once per pass of the play loop.
  void _keep_alive();
  // Reads the current station and, with `force` or outside navigation mode, refreshes its
  // addresses from the catalogue; false when the station is gone or unknown or there is no
  // answer.
  bool _updateUrls(bool force);
  // Frees the stream (0 afterwards) and returns the state to idle.
  void freeStream();

  // Recording of the playing stream (FuncPlay, Play, Stop while recording).
  void startRecording();
  void _init_encoder();
  void pauseRecording(bool pause);
  // Stop while recording or paused: ends the encoder, closes and files the recording.
  void stopRecording();

  // Fields, main thread only unless said otherwise.
  eInetChannelState _state = eInetIdle;
  uint32_t _stateSince = 0;
  uint32_t _stream = 0;
  uint8_t _defaultsAdded = 0;
  uint8_t _navMode = 0;
  dbInternetStations* stations = nullptr;
  int32_t _number = 0;
  std::string _url;
  std::string _urlHigh;
  std::string _urlMedium;
  std::string _urlLow;
  std::string _userAgent;
  std::string _title;  // UTF-8
  std::string _descr;  // UTF-8
  std::string _station_id;
  int32_t _quality = 1;

  // Recording; the sample buffer is the encoder thread's alone, the record file is closed by
  // whichever of the encoder's end and Stop comes first.
  eInetRecState _recState = eInetRecNone;
  uint32_t _encoder = 0;
  int32_t _sampleCapacity = 0;
  uint8_t* _samples = nullptr;
  uint8_t _mp3Out[65536] = {};
  FileDescriptor* _recFile = nullptr;
  cRecStorage _recStorage;

private:
  cInetRadio();
};

// The BASSenc user-encoder callback; `user` is the radio.
int EncoderProc(uint32_t handle, uint32_t channel, const void* buffer, uint32_t length, void* user);

// Fills the internet radio's link for the radio entry and its context menu.
void inetRadioInstallServices();
