// Feeds arbitrary bytes to the MPEG audio parser, once from memory and once through the file
// stream: tags, first frame, VBR header, frame walks in both directions and seek positions.
// Broken invariants (a tag or frame outside the data, a walk that does not move) abort.
#include "fuzz/fuzz_support.h"
#include "radio/mpainfo/CMPAFileInfo.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Shared by the memory and file runs. It walks the frames forwards, then backwards, and holds each
// offset to the tag list's begin and end, with end exclusive.
void checkInfo(CMPAFileInfo& info, uint32_t size)
{
  const CMPATagList& tags = *info.m_tags;
  fuzz_check(tags.GetBegin() <= tags.GetEnd() && tags.GetEnd() <= size);
  for (size_t i = 0; i < tags.GetTagCount(); ++i) {
    const CTag* tag = tags.GetTag(i);
    // The sum is widened to 64 bits because two large 32-bit values could wrap round and pass as
    // within size.
    fuzz_check(tag->GetSize() > 0 && static_cast<uint64_t>(tag->GetOffset()) + tag->GetSize() <= size);
  }
  fuzz_check(info.m_firstFrame->GetOffset() >= tags.GetBegin() && info.m_firstFrame->GetOffset() < tags.GetEnd());

  if (info.m_vbrHeader != nullptr) {
    // Results are ignored; values below 0, around 99 and above 100 only have to return.
    for (float percent : {-1.0f, 0.0f, 0.5f, 33.3f, 98.9f, 99.0f, 99.99f, 100.0f, 250.0f}) {
      (void)info.m_vbrHeader->SeekPosition(percent);
    }
  }

  uint32_t previous = 0;
  uint32_t frames = 0;
  for (CMPAFrameInfo* f = info.GetFrame(CMPAFileInfo::eFirst); f != nullptr;
       f = info.GetFrame(CMPAFileInfo::eNext, f, true)) {
    fuzz_check(f->GetOffset() >= tags.GetBegin() && f->GetOffset() < tags.GetEnd());
    // The first frame is exempt, since it may lie at offset 0, which is not greater than the
    // initial previous.
    fuzz_check(frames == 0 || f->GetOffset() > previous);
    fuzz_check(f->GetFrameSize() > 0);
    previous = f->GetOffset();
    ++frames;
  }

  CMPAFrameInfo* back = info.GetFrame(CMPAFileInfo::eLast);
  // The cap of 64 steps can stop the walk with a frame still held, which the delete after the loop
  // releases.
  for (int steps = 0; back != nullptr && steps < 64; ++steps) {
    fuzz_check(back->GetOffset() >= tags.GetBegin() && back->GetOffset() < tags.GetEnd());
    // Saved first, because the call below replaces back.
    const uint32_t at = back->GetOffset();
    back = info.GetFrame(CMPAFileInfo::ePrevious, back, true);
    fuzz_check(back == nullptr || back->GetOffset() < at);
  }
  delete back;
  delete info.GetFrame(CMPAFileInfo::eAtOffset, nullptr, false, size / 2);
}

void parse(CMPAStream* stream, uint32_t size)
{
  try {
    CMPAFileInfo info(stream);
    checkInfo(info, size);
  } catch (const CMPAException& error) {
    fuzz_check(error.GetErrorDescription()[0] != '\0');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  // The cap also keeps the cast to uint32_t lossless.
  if (size > 4 * 1024 * 1024) return 0;
  const auto length = static_cast<uint32_t>(size);
  parse(new CMPAMemoryStream(data, length), length);

  // The process id keeps fuzzers running in parallel off each other's file.
  static const std::string path = "/tmp/fuzz_mpa_info_" + std::to_string(getpid()) + ".mp3";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  // After a short write, length would no longer match the file.
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (written) {
    try {
      // The stream is constructed before parse is entered, so its exceptions need this outer
      // handler.
      parse(new CMPAFileStream(path.c_str()), length);
    } catch (const CMPAException&) {
    }
  }
  std::remove(path.c_str());
  return 0;
}
