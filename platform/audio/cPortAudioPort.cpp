#include "platform/audio/cPortAudioPort.h"

#include "platform/dynlib/dynlib.h"

#include <portaudio.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

// PortAudio's functions, looked up when the first stream opens: the library, and the sound
// servers' libraries it brings along, stay out of the program's start and out of a host that
// plays to the null device.
struct sPortAudioApi {
  decltype(&::Pa_Initialize) initialize;
  decltype(&::Pa_Terminate) terminate;
  decltype(&::Pa_OpenDefaultStream) openDefaultStream;
  decltype(&::Pa_StartStream) startStream;
  decltype(&::Pa_StopStream) stopStream;
  decltype(&::Pa_CloseStream) closeStream;
  decltype(&::Pa_WriteStream) writeStream;
  decltype(&::Pa_ReadStream) readStream;
};

namespace {

// Null when the library or one of its functions is missing.
const sPortAudioApi* portaudio_api()
{
  // Never destroyed: a wave device may still close while the process ends.
  static const sPortAudioApi* const api = []() -> std::unique_ptr<const sPortAudioApi> {
    void* library = dynlib_open("libportaudio.so.2");
    if (!library)
      return nullptr;
    auto table = std::make_unique<sPortAudioApi>();
    if (!dynlib_bind(library, "Pa_Initialize", table->initialize) ||
        !dynlib_bind(library, "Pa_Terminate", table->terminate) ||
        !dynlib_bind(library, "Pa_OpenDefaultStream", table->openDefaultStream) ||
        !dynlib_bind(library, "Pa_StartStream", table->startStream) ||
        !dynlib_bind(library, "Pa_StopStream", table->stopStream) ||
        !dynlib_bind(library, "Pa_CloseStream", table->closeStream) ||
        !dynlib_bind(library, "Pa_WriteStream", table->writeStream) ||
        !dynlib_bind(library, "Pa_ReadStream", table->readStream))
      return nullptr;
    return table;
  }().release();
  return api;
}

}  // namespace

cPortAudioPort::cPortAudioPort(const WAVEFORMATEX& format, bool output)
    : m_output(output), m_blockAlign(format.nBlockAlign)
{
  m_api = portaudio_api();
  if (m_api == nullptr || m_api->initialize() != paNoError)
    return;
  m_initialised = true;
  PaStream* stream = nullptr;
  const int inputs = output ? 0 : format.nChannels;
  const int outputs = output ? format.nChannels : 0;
  if (m_api->openDefaultStream(&stream, inputs, outputs, paInt16, format.nSamplesPerSec, paFramesPerBufferUnspecified,
                           nullptr, nullptr) != paNoError)
    return;
  if (m_api->startStream(stream) != paNoError) {
    m_api->closeStream(stream);
    return;
  }
  m_stream = stream;
}

cPortAudioPort::~cPortAudioPort()
{
  if (m_stream) {
    m_api->stopStream(m_stream);
    m_api->closeStream(m_stream);
  }
  if (m_initialised)
    m_api->terminate();
}

void cPortAudioPort::transfer(uint8_t* data, size_t bytes)
{
  const unsigned long frames = static_cast<unsigned long>(bytes / m_blockAlign);
  if (!m_stream || frames == 0)
    return;
  // Over- and underruns only cost a click; the device goes on either way.
  if (m_output) {
    m_api->writeStream(m_stream, data, frames);
    return;
  }
  if (m_api->readStream(m_stream, data, frames) != paNoError)
    std::memset(data, 0, bytes);
}

bool cPortAudioPort::hostHasSoundCard()
{
  std::ifstream cards("/proc/asound/cards");
  std::string first;
  if (!cards || !std::getline(cards, first))
    return false;
  return first.find("no soundcards") == std::string::npos && !first.empty();
}
