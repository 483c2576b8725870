// Tags around MPEG audio: where they stand and how large they are. The Find functions look
// for one kind of tag at the begin or the end of the audio range [begin, end) and return it,
// or null; a tag that would reach outside the range is no tag.
#pragma once

#include <cstdint>
#include <string>

class CMPAStream;

class CTag {
public:
  CTag(CMPAStream* stream, const char* name, bool atEnd, uint32_t offset = 0, uint32_t size = 0);
  virtual ~CTag();

  uint32_t GetOffset() const { return m_offset; }
  uint32_t GetEnd() const { return m_offset + m_size; }
  uint32_t GetSize() const { return m_size; }
  bool IsAtEnd() const { return m_atEnd; }
  float GetVersion() const { return m_version; }
  const char* GetName() const { return m_name.c_str(); }

protected:
  CMPAStream* m_stream;
  uint32_t m_offset;
  uint32_t m_size;
  bool m_atEnd;
  float m_version = 0.0f;
  std::string m_name;

};

class CID3V1Tag : public CTag {
public:
  static CID3V1Tag* FindTag(CMPAStream* stream, uint32_t begin, uint32_t end);
  using CTag::CTag;
};

class CID3V2Tag : public CTag {
public:
  // At the begin by its header "ID3", at the end by its footer "3DI".
  static CID3V2Tag* FindTag(CMPAStream* stream, bool atEnd, uint32_t begin, uint32_t end);
  using CTag::CTag;
};

class CAPETag : public CTag {
public:
  static CAPETag* FindTag(CMPAStream* stream, bool atEnd, uint32_t begin, uint32_t end);
  using CTag::CTag;
};

class CLyrics3Tag : public CTag {
public:
  // Version 1 without "LYRICSBEGIN" in reach throws code 10.
  static CLyrics3Tag* FindTag(CMPAStream* stream, uint32_t begin, uint32_t end);
  using CTag::CTag;
};

class CMusicMatchTag : public CTag {
public:
  static CMusicMatchTag* FindTag(CMPAStream* stream, uint32_t begin, uint32_t end);
  using CTag::CTag;
};

// The LAME information after a Xing/Info header.
class CLAMETag : public CTag {
public:
  // Null unless "LAME" stands at offset.
  static CLAMETag* FindTag(CMPAStream* stream, uint32_t offset);
  ~CLAMETag() override;

  const std::string& GetEncoder() const { return m_encoder; }
  bool IsOldVersion() const { return m_oldVersion; }
  uint32_t GetTagRevision() const { return m_tagRevision; }
  uint32_t GetVbrMethod() const { return m_vbrMethod; }
  uint32_t GetLowpassFrequency() const { return m_lowpassFrequency; }
  uint32_t GetBitrate() const { return m_bitrate; }

private:
  CLAMETag(CMPAStream* stream, uint32_t offset);

  std::string m_encoder;
  bool m_oldVersion = false;
  uint32_t m_tagRevision = 0;
  uint32_t m_vbrMethod = 0;
  uint32_t m_lowpassFrequency = 0;
  uint32_t m_bitrate = 0;
};
