/*
 * Gives the menu one shared speaker: texts go straight to the narrator, and stopping clears the
 * held channel, so a second stop does nothing.
 */
#include "internet/menu/VoiceMenuNode.h"

#include "platform/bass/bass.h"
#include "sound/messages/playmsg.h"

InetPlayer& InetPlayer::instance()
{
  static InetPlayer player;
  return player;
}

void InetPlayer::say(InetPlayer&, const std::string& text1251)
{
  SayTextCp1251(text1251.c_str());
}

void InetPlayer::stop(InetPlayer& speaker)
{
  if (speaker.channel == 0) return;
  BASS_ChannelStop(speaker.channel);
  speaker.channel = 0;
}
