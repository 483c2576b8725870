/*
 * Grows a library's menu one level at a time: opening a node sends its question id and value to
 * the service, and the type of the first question in the answer decides what follows. A menu
 * becomes choice nodes and a content list becomes book nodes, while an input question makes the
 * node collect speech or typing and ask once more. The root starts without a client, so its first
 * opening logs on and syncs the bookshelf before asking; nodes below it borrow that client and ask
 * at once. A failed step leaves the node without children.
 */
#include "online/daisyonline/DaisyOnlineChoiceNode.h"

#include "app/editors/stredit.h"
#include "app/log/sdlog.h"
#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"
#include "app/text/url_redact.h"
#include "app/win32any/io_path.h"
#include "internet/speech/speech_input.h"
#include "internet/webclient/service_addresses.h"
#include "online/daisyonline/DaisyOnlineClient.h"
#include "online/daisyonline/DaisyOnlineContentNode.h"
#include "online/daisyonline/DaisyOnlineCredentials.h"
#include "sound/messages/playmsg.h"

#include <cstdio>
#include <memory>

namespace {

const std::string kTag = "DaisyOnlineChoiceNode";
constexpr char kRootQuestion[] = "default";
constexpr char kIssuedList[] = "issued";
constexpr int kSpeechMs = 5000;
// The editor's buffer: 512 bytes of wide characters on the device.
constexpr size_t kTextChars = 256;

bool isSearch(const std::string& value)
{
  return value == kDaisyVoiceSearch || value == kDaisyTextSearch;
}

void removeDeviceFile(const char* devicePath)
{
  std::string hostPath;
  // A missing file is no error: the session may never have been stored.
  if (io_host_path(devicePath, hostPath)) std::remove(hostPath.c_str());
}

}  // namespace

// The client stays null, which is how createChildren knows that it still has to log on. The empty
// value goes out with the opening question, as nothing has been chosen yet.
DaisyOnlineChoiceNode::DaisyOnlineChoiceNode(const std::string& title, const std::string& serverUrl,
                                             const std::string& userName, const std::string& password)
    : VoiceMenuNode(title, std::string()),
      m_questionId(kRootQuestion),
      m_serverUrl(serverUrl),
      m_userName(userName),
      m_password(password),
      m_audioLabel(std::string())
{
}

// The server address and the credentials stay empty here, so such a node cannot log on by itself:
// the client it is given must outlive it.
DaisyOnlineChoiceNode::DaisyOnlineChoiceNode(const std::string& title, const std::string& spokenLabel,
                                             const std::string& questionId, const std::string& value,
                                             DaisyOnlineClient* client)
    : VoiceMenuNode(title, spokenLabel),
      m_questionId(questionId),
      m_value(value),
      m_client(client),
      m_audioLabel(spokenLabel)
{
}

DaisyOnlineChoiceNode::~DaisyOnlineChoiceNode()
{
  RetailMsgLog(kTag, "DEBUG", "DaisyOnlineChoiceNode::~DaisyOnlineChoiceNode()\r");
  // The children borrow the client: they go before it does.
  deleteChildren();
  // The log-off result is ignored: the client is deleted whether or not the service answered. A
  // borrowing node just drops its pointer.
  if (m_ownsClient && m_client) {
    m_client->logOff(true);
    delete m_client;
  }
  m_client = nullptr;
}

std::string DaisyOnlineChoiceNode::spokenLabel() const
{
  return m_audioLabel.playable();
}

VoiceMenuNodeKind DaisyOnlineChoiceNode::nodeKind()
{
  return eNodeList;
}

void DaisyOnlineChoiceNode::execute()
{
  InetPlayer::say(InetPlayer::instance(), m_title);
  if (m_value == kDaisyVoiceSearch) SayMessageOrSignal("MSGID_INET_VOICE_SEARCH_HINT", true);
  else if (m_value == kDaisyTextSearch) SayMessageOrSignal("MSGID_INET_TEXT_SEARCH_HINT", true);
}

// No match and a failed search look the same here, as both leave the node without children.
void DaisyOnlineChoiceNode::sayEmpty()
{
  if (isSearch(m_value)) SayMessageOrSignal("MSGID_TALKING_BOOK_NF", true);
  else VoiceMenuNode::sayEmpty();
}

// The client is kept, so opening the root again asks anew without a second log-on or shelf sync.
void DaisyOnlineChoiceNode::removeChildren()
{
  RetailMsgLog(kTag, "DEBUG", "DaisyOnlineChoiceNode::removeChildren()\r");
  deleteChildren();
}

bool DaisyOnlineChoiceNode::logOnRoot()
{
  m_client = new DaisyOnlineClient(m_serverUrl);
  m_ownsClient = true;
  if (!m_client->initDaisyOnline(m_userName, m_password, false)) {
    // The user name and the password are credentials: only the name's length is logged.
    sdlog_warning("DaisyOnlineChoiceNode::createChildren: log-on of (%zu bytes) to '%s' failed\n", m_userName.size(),
                  redact_url(m_serverUrl).c_str());
    SayMessageOrSignal("MSGID_AUTH_ERROR", true);
    // The client goes before the cookie file: its handle still has a cookie jar set, and libcurl
    // writes the jar at cleanup, which could bring the removed file back.
    delete m_client;
    // With the pointer null again, the next opening retries the log-on from the start.
    m_client = nullptr;
    m_ownsClient = false;
    // A stale session must not outlive a refused log-on; other services' cookies stay.
    removeDeviceFile(DAISY_ONLINE_COOKIE_FILE);
    return false;
  }
  return shelveBackSync();
}

void DaisyOnlineChoiceNode::createChildren()
{
  RetailMsgLog(kTag, "DEBUG", "DaisyOnlineChoiceNode::createChildren()\r");
  // Old children go first, so a repeated opening shows the fresh answer and adds nothing twice.
  deleteChildren();
  if (!m_client) {
    // Only a root makes a client; an inner node always has its root's.
    if (m_serverUrl.empty() || !logOnRoot()) return;
  }

  DaisyQuestionList questions;
  if (m_value == kDaisyIssuedBooks) {
    // A made-up answer of one content list lets the bookshelf entry take the same path below as a
    // real reply.
    auto bookshelf = std::make_unique<ContentListRef>();
    bookshelf->listId = kIssuedList;
    questions.push_back(std::move(bookshelf));
  } else {
    std::optional<DaisyQuestionList> answer = m_client->getQuestions(m_questionId, m_value, std::string(), false);
    if (!answer) return;
    questions = std::move(*answer);
  }
  // No question at all: the client has recorded the fault, and the node stays empty.
  if (questions.empty()) return;

  // Questions after the first are not read. A menu counts only when it stands alone: a menu
  // followed by an input question adds nothing, while a leading list or input question is used
  // whatever follows it.
  const AnyQuestion* first = questions.front().get();
  if (const auto* menu = dynamic_cast<const MultipleChoiceQuestion*>(first)) {
    if (questions.size() == 1) addChoiceChildren(*menu);
  } else if (const auto* list = dynamic_cast<const ContentListRef*>(first)) {
    addContentChildren(list->listId);
  } else if (const auto* input = dynamic_cast<const InputQuestion*>(first)) {
    answerInput(*input);
  }
}

// Adds one node per choice, except that the "search" choice of the question "root" becomes two. A
// choice labelled "поиск" gives "Голосовой поиск" with the value "search" and "Текстовый поиск"
// with "search_keyboard_input"; both keep the same audio label.
void DaisyOnlineChoiceNode::addChoiceChildren(const MultipleChoiceQuestion& question)
{
  for (const TextTriple& choice : question.choices) {
    const std::string label = speakable_name_cp1251(choice.second);
    if (question.id == "root" && choice.first == kDaisyVoiceSearch) {
      addChild(new DaisyOnlineChoiceNode(iconv_utf8_to_cp1251("Голосовой ") + label, choice.third, question.id,
                                         kDaisyVoiceSearch, m_client));
      addChild(new DaisyOnlineChoiceNode(iconv_utf8_to_cp1251("Текстовый ") + label, choice.third, question.id,
                                         kDaisyTextSearch, m_client));
      continue;
    }
    addChild(new DaisyOnlineChoiceNode(label, choice.third, question.id, choice.first, m_client));
  }
  // m_questionId is what this node asked, question.id what the service answered with. The
  // library's root asked "default", so nodes deeper in the tree stop here and get no bookshelf
  // entry.
  if (m_questionId != kRootQuestion) return;
  const std::string marker = serviceAddress(eServiceBookshelfMarker);
  // The empty check matters: find of an empty string succeeds at position 0, so an unset marker
  // would match any address.
  if (!marker.empty() && m_serverUrl.find(marker) != std::string::npos)
    addChild(new DaisyOnlineChoiceNode(iconv_utf8_to_cp1251("Книжная полка"), std::string(), question.id,
                                       kDaisyIssuedBooks, m_client));
}

void DaisyOnlineChoiceNode::addContentChildren(const std::string& listId)
{
  std::optional<std::vector<TextTriple>> items = m_client->getContentList(listId, 0, -1, false);
  if (!items) return;
  for (const TextTriple& item : *items)
    addChild(new DaisyOnlineContentNode(speakable_name_cp1251(item.second), item.third, item, m_client));
}

void DaisyOnlineChoiceNode::answerInput(const InputQuestion& question)
{
  std::optional<DaisyQuestionList> reply;
  // The empty value is harmless beside a recording, because the client ignores the value when
  // there is data.
  if (question.acceptsAudio()) {
    // The service recognises the recording itself, whichever search entry asked.
    reply = m_client->getQuestions(question.id, std::string(), VoiceToBase64(), false);
  } else {
    std::string text;
    if (m_value == kDaisyTextSearch) {
      SayMessageOrSignal("MSGID_ENTER_AUTHOR_AND_NAME", true);
      // The zeroed buffer reads as empty text if the editor leaves it untouched.
      wchar_t buffer[kTextChars] = {};
      stredit(buffer, kTextChars, eAlphabetCyrillic, false);
      text = iconv_wide_to_utf8(buffer);
    } else {
      SayMessageOrSignal("MSGID_SAY_AUTHOR_AND_NAME", true);
      text = iconv_wide_to_utf8(VoiceToText(kSpeechMs));
    }
    // Empty text skips the spoken echo alone; the question is still sent.
    if (!text.empty()) {
      SayMessageOrSignal("MSGID_SEARCH", true);
      SayTextCp1251(speakable_text_cp1251(text).c_str());
    }
    reply = m_client->getQuestions(question.id, text, std::string(), false);
  }
  // Only a single content list counts as a search result. A further question or several of them
  // leave the node empty.
  if (!reply || reply->size() != 1) return;
  if (const auto* list = dynamic_cast<const ContentListRef*>(reply->front().get())) addContentChildren(list->listId);
}

void DaisyOnlineChoiceNode::announceShelfSync()
{
  if (m_shelfSyncAnnounced) return;
  SayMessageOrSignal("MSGID_SHELVE_SYNC", true);
  m_shelfSyncAnnounced = true;
}

// Nothing is sent here: the log-on waits until the node is first opened.
VoiceMenuNode* makeDaisyOnlineLibraryNode(const std::string& title1251, const std::string& serverUrl)
{
  std::string userName;
  std::string password;
  if (!DaisyOnlineCredentials::instance().get(serverUrl, userName, password)) return nullptr;
  return new DaisyOnlineChoiceNode(title1251, serverUrl, userName, password);
}
