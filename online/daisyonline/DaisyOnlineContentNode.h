// One book of a DAISY Online library in the internet menu: Play previews it and offers to put
// it on the bookshelf; the context menu adds it (and queues it for offline use), returns it or
// reads its annotation. The node borrows the library's client.
#pragma once

#include "internet/menu/VoiceMenuNode.h"
#include "internet/nodes/TextTriple.h"
#include "online/daisyonline/InetBookRecord.h"
#include "online/daisyonline/daisy_audio_label.h"

#include <string>

class DaisyOnlineClient;

class DaisyOnlineContentNode : public VoiceMenuNode {
public:
  // `title` Windows-1251; `item` the content id, label text and label audio URI of the service.
  DaisyOnlineContentNode(const std::string& title, const std::string& spokenLabel, const TextTriple& item,
                         DaisyOnlineClient* client);
  ~DaisyOnlineContentNode() override;

  // The fetched copy of the audio label, empty when the library does not give it (the menu then
  // says the title).
  std::string spokenLabel() const override;
  const std::string& audioLabelUri() const { return m_audioLabel.uri(); }

  // Previews the book and, for a book not stored yet, offers to add it.
  void execute() override;
  bool onRight() override;
  void contextMenu() override;
  bool isRemoved() override;
  void onLeave() override;
  VoiceMenuNodeKind nodeKind() override;

  // Fills the record from the service: the number of resources, 0 without any, -1 when they
  // cannot be had.
  int updateMetadata(bool quiet);
  // Plays the fragments for a book of shelve status `status`; true when the user wants it added.
  bool previewBook(int status);
  // Issues the book and stores it with status 2; `databaseId` gets its id. Speaks failures.
  bool addToBookshelf(int& databaseId);
  // Asks, returns the book and deletes it locally.
  void removeFromBookshelf();
  // Reads the annotation, from the record or the annotation service.
  void sayAnnotation();

  const DaisyBookRecord& book() const { return m_book; }

private:
  // Plays the audio label, or says the title when there is none to play.
  void sayEntry();

  DaisyBookRecord m_book;
  mutable cDaisyAudioLabel m_audioLabel;
  bool m_removed = false;
  DaisyOnlineClient* m_client;
};
