// A DAISY Online library in the internet menu: the library's root, and every menu choice,
// search and bookshelf entry of its service below it. The root logs on when first opened,
// brings the device's bookshelf in line with the books the service has issued, and owns the
// client that every node below it shares.
#pragma once

#include "internet/menu/VoiceMenuNode.h"
#include "online/daisyonline/daisy_audio_label.h"

#include <string>

class DaisyOnlineClient;
struct InputQuestion;
struct MultipleChoiceQuestion;

// The value of the bookshelf entry: read as the "issued" content list, never sent.
inline constexpr char kDaisyIssuedBooks[] = "issued_books";
inline constexpr char kDaisyVoiceSearch[] = "search";
inline constexpr char kDaisyTextSearch[] = "search_keyboard_input";

class DaisyOnlineChoiceNode : public VoiceMenuNode {
public:
  // A library's root (question "default"); the title is Windows-1251.
  DaisyOnlineChoiceNode(const std::string& title, const std::string& serverUrl, const std::string& userName,
                        const std::string& password);
  // A node below the root, answering `questionId` with `value` through the root's client.
  DaisyOnlineChoiceNode(const std::string& title, const std::string& spokenLabel, const std::string& questionId,
                        const std::string& value, DaisyOnlineClient* client);
  // The root logs off quietly and deletes its client.
  ~DaisyOnlineChoiceNode() override;

  // The fetched copy of the audio label, empty when the library does not give it (the menu then
  // says the title).
  std::string spokenLabel() const override;
  const std::string& audioLabelUri() const { return m_audioLabel.uri(); }

  void createChildren() override;
  void removeChildren() override;
  void execute() override;
  void sayEmpty() override;
  VoiceMenuNodeKind nodeKind() override;

  // Brings the device's bookshelf of this library in line with the service's "issued" list:
  // books the device added are issued, books the service no longer lists are deleted, books
  // marked for removal are returned. False when the list could not be read or a request was
  // refused (spoken); the root then opens without children.
  bool shelveBackSync();

  const std::string& questionId() const { return m_questionId; }
  const std::string& value() const { return m_value; }
  const std::string& serverUrl() const { return m_serverUrl; }
  DaisyOnlineClient* client() const { return m_client; }
  bool ownsClient() const { return m_ownsClient; }

private:
  bool logOnRoot();
  void addChoiceChildren(const MultipleChoiceQuestion& question);
  void addContentChildren(const std::string& listId);
  void answerInput(const InputQuestion& question);
  void announceShelfSync();

  std::string m_questionId;
  std::string m_value;
  std::string m_serverUrl;
  std::string m_userName;
  std::string m_password;
  DaisyOnlineClient* m_client = nullptr;
  bool m_ownsClient = false;
  bool m_shelfSyncAnnounced = false;
  mutable cDaisyAudioLabel m_audioLabel;
};

// The library list's maker: the root of a library with a stored log-on, else null.
VoiceMenuNode* makeDaisyOnlineLibraryNode(const std::string& title1251, const std::string& serverUrl);
