/*
 * Keeps the parameters of one voice for the whole process; the callback is stored but not called
 * here. Initialisation looks for the description file in the voice folder and then puts all
 * parameters back to their defaults. Setters and getters share that state under one mutex and work
 * without an initialisation too, but values set before one are lost when it resets them.
 */
#include "platform/rhvoice/rhvoice.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/devroot/devroot.h"

namespace {

constexpr char kVoiceDescription[] = "voice.info";

// Defaults of a freshly loaded voice.
struct sVoiceState {
  RHVoice_callback callback = nullptr;
  float rate = 20.0f;
  float pitch = 50.0f;
  float volume = 100.0f;
  int variant = 1;
};

std::mutex g_lock;
sVoiceState g_voice;

float clamp_parameter(float value)
{
  return std::clamp(value, 0.0f, 100.0f);
}

}  // namespace

int RHVoice_initialize(const char* voiceFolder, RHVoice_callback callback)
{
  if (!voiceFolder || !*voiceFolder || !callback)
    return 0;
  std::error_code error;
  const std::filesystem::path description = std::filesystem::path(devroot_host_path(voiceFolder)) / kVoiceDescription;
  // With the error argument a missing folder gives false instead of an exception. A directory of
  // that name does not count as a voice.
  if (!std::filesystem::is_regular_file(description, error))
    return 0;
  // Every check is done by now, so a refused call leaves the earlier voice and its parameters
  // untouched.
  std::lock_guard<std::mutex> guard(g_lock);
  g_voice = sVoiceState{};
  g_voice.callback = callback;
  return RHVOICE_SAMPLE_RATE;
}

void RHVoice_terminate()
{
  std::lock_guard<std::mutex> guard(g_lock);
  g_voice = sVoiceState{};
}

void RHVoice_set_rate(float rate)
{
  std::lock_guard<std::mutex> guard(g_lock);
  g_voice.rate = clamp_parameter(rate);
}

void RHVoice_set_pitch(float pitch)
{
  std::lock_guard<std::mutex> guard(g_lock);
  g_voice.pitch = clamp_parameter(pitch);
}

void RHVoice_set_volume(float volume)
{
  std::lock_guard<std::mutex> guard(g_lock);
  g_voice.volume = clamp_parameter(volume);
}

int RHVoice_set_variant(int variant)
{
  if (variant != 1 && variant != 2)
    return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  g_voice.variant = variant;
  return 1;
}

float RHVoice_get_rate()
{
  std::lock_guard<std::mutex> guard(g_lock);
  return g_voice.rate;
}

float RHVoice_get_pitch()
{
  std::lock_guard<std::mutex> guard(g_lock);
  return g_voice.pitch;
}

float RHVoice_get_volume()
{
  std::lock_guard<std::mutex> guard(g_lock);
  return g_voice.volume;
}

int RHVoice_get_variant()
{
  std::lock_guard<std::mutex> guard(g_lock);
  return g_voice.variant;
}
