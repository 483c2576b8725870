/*
 * Builds the archive's menu level by level and saves a chosen programme to the card. Each
 * createChildren() loads its data from the service and copies what the next level needs into new
 * child nodes, so a programme node can later read its description or be downloaded without asking
 * for the guide again. Saving checks the card and its free space, downloads to a temporary path
 * and commits only a complete file.
 */
#include "online/limehd/LimeHDArchNodes.h"

#include "app/text/IconvConverter.h"
#include "app/win32any/file_io_str.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/plain_files.h"
#include "online/limehd/limehd_archive.h"
#include "online/news/card_save.h"
#include "online/news/news_text.h"
#include "online/youtube/search_query.h"
#include "sound/docread/cSynthFileDbSimplified.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/waits/cWaitSound.h"

#include <cstdint>
#include <memory>

namespace {

constexpr char kCard[] = "/External Card";
constexpr char kWaitSound[] = "/Internal Card/bin/internet_packets2.mp3";
// Used to estimate a file's size from its length: a programme of 3600 seconds asks for 55,296,000
// bytes.
constexpr uint32_t kBytesPerSecond = 15360;

MenuElement g_saveItem = makeResultSaveItem("MSGID_SAVE_AUDIOFILE", LimeHDArchTelecastNode::saveTelecast);

}  // namespace

LimeHDArchNode::LimeHDArchNode(const std::string& title) : VoiceMenuNode(title) {}

void LimeHDArchNode::createChildren()
{
  std::vector<LimeHDChannel> channels;
  LimeHDLoadChannels(channels);
  // Channels outside the built-in list are dropped here, so they never become nodes; the service's
  // order is kept for the rest.
  for (const LimeHDChannel& channel : channels)
    if (limeHdChannelListed(channel.name)) addChild(new LimeHDArchChannelNode(channel.name, channel.id));
}

void LimeHDArchNode::removeChildren()
{
  deleteChildren();
}

LimeHDArchChannelNode::LimeHDArchChannelNode(const std::string& name, int channelId)
    : VoiceMenuNode(name), m_channelId(channelId)
{
}

void LimeHDArchChannelNode::createChildren()
{
  std::vector<LimeHDTelecast> telecasts;
  LimeHDLoadEpg(telecasts, m_channelId);
  for (const LimeHDTelecast& telecast : telecasts) {
    auto* node = new LimeHDArchTelecastNode(telecast.title);
    node->begin = telecast.begin;
    node->end = telecast.end;
    node->archiveBase = telecast.archiveBase;
    node->description = telecast.description;
    addChild(node);
  }
}

void LimeHDArchChannelNode::removeChildren()
{
  deleteChildren();
}

LimeHDArchTelecastNode::LimeHDArchTelecastNode(const std::string& title) : VoiceMenuNode(title) {}

void LimeHDArchTelecastNode::execute()
{
  {
    // The inner block destroys the reader before the hint about saving is spoken.
    cSynthFileDbSimplified reader("HLPID_INTERNET_MODE");
    // The reader takes UTF-8; the guide's text was kept in the titles' code page.
    reader.playStringAsDocfileUtf8(iconv_cp1251_to_utf8(description));
  }
  SayTextCp1251(iconv_utf8_to_cp1251("Для сохранения телепередачи на внешнюю карту используйте пункт "
                                     "'Сохранить подкаст на внешнюю эс дэ карту' в контекстном меню")
                    .c_str());
  AloudStop(true);
}

void LimeHDArchTelecastNode::contextMenu()
{
  runResultContextMenu(g_saveItem, this);
  // The qualified call runs the base class's execute(), not this class's override, so leaving the
  // menu does not read the description again.
  VoiceMenuNode::execute();
}

bool LimeHDArchTelecastNode::saveTelecast(int, void* object)
{
  auto* node = static_cast<LimeHDArchTelecastNode*>(object);
  if (!is_directory_a(kCard, eIoReportSilent, false)) {
    AloudNoExternalCard();
    return false;
  }
  const std::string folder = std::string(kCard) + "/Podcasts";
  const uint32_t needed = static_cast<uint32_t>(node->end - node->begin) * kBytesPerSecond;
  if (!makeCardFolderFor(folder, needed, eIoReportAll, false)) return false;
  cCardSave save(folder + "/" + makeSafeFileName(node->m_title) + ".aac");
  bool saved = false;
  if (!save.tempPath().empty()) {
    std::unique_ptr<cWaitSound> wait;
    MakeWaitSound(wait, kWaitSound, true);
    // The download goes to the temporary path, so a failure part way leaves an earlier save of the
    // same programme untouched.
    saved = download_telecast(node->archiveBase, node->begin, node->end, save.tempPath());
    // The wait sound is ended before the result is announced, on success and failure alike.
    DeleteWaitSound(wait);
  }
  if (saved && save.commit()) {
    AloudDone();
  } else {
    // Also reached when the download succeeded but commit() failed, or when there was no temporary
    // path.
    save.discard();
    AloudError();
  }
  return false;
}
