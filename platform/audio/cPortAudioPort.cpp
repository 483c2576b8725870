#include "platform/audio/cPortAudioPort.h"

#include <portaudio.h>

#include <cstring>
#include <fstream>
#include <string>

cPortAudioPort::cPortAudioPort(const WAVEFORMATEX& format, bool output)
    : m_output(output), m_blockAlign(format.nBlockAlign)
{
  if (Pa_Initialize() != paNoError)
    return;
  m_initialised = true;
  PaStream* stream = nullptr;
  const int inputs = output ? 0 : format.nChannels;
  const int outputs = output ? format.nChannels : 0;
  if (Pa_OpenDefaultStream(&stream, inputs, outputs, paInt16, format.nSamplesPerSec, paFramesPerBufferUnspecified,
                           nullptr, nullptr) != paNoError)
    return;
  if (Pa_StartStream(stream) != paNoError) {
    Pa_CloseStream(stream);
    return;
  }
  m_stream = stream;
}

cPortAudioPort::~cPortAudioPort()
{
  if (m_stream) {
    Pa_StopStream(m_stream);
    Pa_CloseStream(m_stream);
  }
  if (m_initialised)
    Pa_Terminate();
}

void cPortAudioPort::transfer(uint8_t* data, size_t bytes)
{
  const unsigned long frames = static_cast<unsigned long>(bytes / m_blockAlign);
  if (!m_stream || frames == 0)
    return;
  // Over- and underruns only cost a click; the device goes on either way.
  if (m_output) {
    Pa_WriteStream(m_stream, data, frames);
    return;
  }
  if (Pa_ReadStream(m_stream, data, frames) != paNoError)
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
