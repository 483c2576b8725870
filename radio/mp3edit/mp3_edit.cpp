/*
 * Edits MP3 files by copying byte ranges, so no audio is encoded again. An edit first creates a
 * cMp3EditProgress, whose wait-sound loop runs until finish() or the destructor. It then checks
 * formats or turns times into frame offsets, as the edit needs, and only after that opens its
 * output. The pieces go through copyMP3FileRange one after another, sharing one count of bytes
 * written against a total worked out beforehand. The same progress object polls for Stop, once per
 * frame scanned and once per block copied. Failures come back as false, and an output already
 * begun is left on disk.
 */
#include "radio/mp3edit/mp3_edit.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "radio/mp3rec/device_recording_header.h"
#include "radio/mpainfo/CMPAFileInfo.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/waits/SoundLoopThread.h"

#include <algorithm>
#include <cmath>
#include <sys/types.h>

namespace {

// Also sets how often a copy polls for Stop and reports progress: 10000 bytes go in blocks of
// 4096, 4096 and 1808. The buffer of this size lies on the stack.
constexpr uint32_t kCopyPiece = 4096;

// Gives log arguments the type that %lu reads, since a variadic call does not convert them. Where
// unsigned long has 32 bits, larger values are cut, but only in the log.
unsigned long ul(uint64_t value)
{
  return static_cast<unsigned long>(value);
}

// Accepts null for files that were not opened, because fclose(nullptr) is undefined; failure paths
// can pass whatever they have.
void closeAll(FILE* a, FILE* b, FILE* c)
{
  for (FILE* f : {a, b, c}) {
    if (f != nullptr) fclose(f);
  }
}

// Closes the inputs and the output; false when the output's last bytes could not be written.
bool closeWithOutput(FILE* out, FILE* a, FILE* b)
{
  closeAll(a, b, nullptr);
  // fclose flushes what stdio still buffers, so a full disk may show only here, after every fwrite
  // has succeeded.
  return out == nullptr || fclose(out) == 0;
}

// A time as a sample position; negative times count as 0 and times past any file are capped,
// so that the conversion stays defined.
uint64_t samplePosition(float seconds, uint32_t sampleRate)
{
  const double position = std::floor(static_cast<double>(seconds) * sampleRate);
  // Written as a negation so that NaN, for which the comparison is false, also gives 0.
  if (!(position > 0)) return 0;
  return position < 1e15 ? static_cast<uint64_t>(position) : static_cast<uint64_t>(1e15);
}

// Leaves the file position at the end; copyMP3FileRange seeks before it reads, so later copies do
// not depend on it.
bool fileSize(FILE* f, uint64_t& size)
{
  if (fseeko(f, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(f);
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  // Frame offsets are 32-bit: a larger file would have its tail cut off.
  return size <= UINT32_MAX;
}

}  // namespace

cMp3EditProgress::cMp3EditProgress()
    : m_loop(std::make_unique<SoundLoopThread>(
          [](unsigned percent, unsigned total) { AloudPercent(percent, total); }, "/Internal Card/sounds"))
{
  // A Stop pressed before the edit began must not cancel it.
  if (kbd_pending_key() == eScanStop) {
    sdlog_message("%s: discard pending Stop before edit", "cMp3EditProgress::cMp3EditProgress");
    // Only eScanStop is dropped here. A waiting eScanForceStop stays in the mailbox and cancels
    // the edit at its first poll.
    kbd_get_key_nowait(0, false);
  }
  // Step 0 brings the stored value into 0..2 (above 2 reads as 0, below 0 as 2).
  m_loop->setMethod(cSettingsRuntime::getInstance(true)->longOperMethod(0));
  m_loop->setFirstInterval(1000);
  // Goes to the loop directly, so m_lastPercent stays -1 and a first setPercent(0) from an edit is
  // still passed on.
  m_loop->setPercent(0);
  m_loop->start();
  m_started = true;
}

// Edits that return early rely on this to stop the loop, so 100 is reported after a failure too.
cMp3EditProgress::~cMp3EditProgress()
{
  finish();
  m_loop.reset();
}

void cMp3EditProgress::setPercent(int percent)
{
  percent = std::min(percent, 100);
  if (percent == m_lastPercent) return;
  m_lastPercent = percent;
  m_loop->setPercent(percent);
}

void cMp3EditProgress::setProgress(uint64_t done, uint64_t total, int base, int span)
{
  if (total == 0) return;
  // Multiplies before dividing, as whole numbers would otherwise lose the fraction: 50 of 200 with
  // base 0 and span 20 gives 5.
  setPercent(static_cast<int>(std::min<uint64_t>(base + done * static_cast<uint64_t>(span) / total, 100)));
}

void cMp3EditProgress::finish()
{
  if (m_finished) return;
  m_finished = true;
  // Comes before stop() so that the loop gets the final value while it still runs.
  setPercent(100);
  m_loop->stop();
}

// Looks without waiting and leaves other keys in the mailbox. As the key is taken, a second call
// returns false, so the caller must give up on the first true.
bool cMp3EditProgress::cancelled()
{
  const int key = kbd_pending_key();
  if (key != eScanStop && key != eScanForceStop) return false;
  sdlog_message("%s: cancelled by key '%s'", "cMp3EditProgress::cancelled", kbd_key_name(key));
  kbd_get_key_nowait(0, false);
  return true;
}

// Describes the first frame only, so for a file of varying bit rate the value holds for that frame
// alone. info is filled only on success.
bool getMP3FormatInfo(const char* path, Mp3FormatInfo& info)
{
  try {
    CMPAFileInfo file(path);
    if (file.m_firstFrame == nullptr) return false;
    const CMPAFrameHeader& header = *file.m_firstFrame->m_header;
    info.channels = header.IsMono() ? 1 : 2;
    info.sampleRate = header.m_sampleRate;
    info.bitRate = header.m_bitrate;
    return true;
  } catch (const CMPAException&) {
    sdlog_error("%s: MP3 parser exception file=%s error=%s", "getMP3FormatInfo", path, "");
    return false;
  }
}

// Guards the joins, which put frames of two files into one stream unchanged. Only the first frames
// are compared, and all modes other than mono count as equal.
bool isMP3FormatSame(const char* file1, const char* file2)
{
  try {
    CMPAFileInfo first(file1);
    CMPAFileInfo second(file2);
    if (first.m_firstFrame == nullptr || second.m_firstFrame == nullptr) return false;
    const CMPAFrameHeader& a = *first.m_firstFrame->m_header;
    const CMPAFrameHeader& b = *second.m_firstFrame->m_header;
    return a.IsMono() == b.IsMono() && a.m_sampleRate == b.m_sampleRate && a.m_bitrate == b.m_bitrate;
  } catch (const CMPAException& error) {
    sdlog_error("%s: MP3 parser exception file1=%s file2=%s error=%s", "isMP3FormatSame", file1, file2,
                error.GetErrorDescription() != nullptr ? error.GetErrorDescription() : "");
    return false;
  }
}

// Walks the frames, adding up their samples, until it has found the frame holding each time. The
// end frame itself is outside the range. At 44100 Hz with 1152 samples a frame, 0.5 s is sample
// 22050, in frame 19 counted from 0 (samples 21888 to 23039); 1.5 s falls in frame 57, so the
// range holds 38 frames. The offsets mean something only when true is returned.
bool getMP3RangePositionsEx(const char* path, float start, float end, uint32_t& startOffset, uint32_t& endOffset,
                            cMp3EditProgress* progress)
{
  try {
    CMPAFileInfo file(path);
    // NaN needs its own test, because start > end is false for it. Equal times pass and give equal
    // offsets.
    if (std::isnan(start) || std::isnan(end) || start > end) return false;
    startOffset = endOffset = 0;
    CMPAFrameInfo* frame = file.GetFrame(CMPAFileInfo::eAtOffset, nullptr, false, 0);
    if (frame == nullptr) return false;
    const uint32_t sampleRate = frame->m_header->m_sampleRate;
    const uint64_t startSample = samplePosition(start, sampleRate);
    const uint64_t endSample = samplePosition(end, sampleRate);
    const uint32_t audioBegin = file.m_tags->GetBegin();
    const uint32_t audioEnd = file.m_tags->GetEnd();
    bool startFound = false;
    bool endFound = false;
    uint64_t samplesBefore = 0;
    uint32_t lastFrameEnd = 0;
    while (frame != nullptr) {
      if (progress != nullptr && progress->cancelled()) {
        delete frame;
        return false;
      }
      const uint64_t samples = frame->m_header->m_samplesPerFrame;
      // Half-open, so a time exactly on a boundary belongs to the later frame and no time matches
      // two frames.
      if (!startFound && samplesBefore <= startSample && startSample < samplesBefore + samples) {
        startOffset = frame->GetOffset();
        startFound = true;
      }
      if (!endFound && samplesBefore <= endSample && endSample < samplesBefore + samples) {
        endOffset = frame->GetOffset();
        endFound = true;
      }
      if (startFound && endFound) {
        delete frame;
        return true;
      }
      // The scan fills 0 to 20 percent; callers that scan give their copies base 20 and span 80.
      // The comparisons keep the unsigned subtractions from wrapping.
      if (progress != nullptr && audioEnd > audioBegin && frame->GetOffset() >= audioBegin) {
        progress->setProgress(frame->GetOffset() - audioBegin, audioEnd - audioBegin, 0, 20);
      }
      samplesBefore += samples;
      lastFrameEnd = frame->GetOffset() + frame->GetFrameSize();
      // Saved before the call below, which is given the old frame; this function neither reads nor
      // deletes that frame afterwards.
      const uint32_t previousOffset = frame->GetOffset();
      const uint32_t previousSize = frame->GetFrameSize();
      CMPAFrameInfo* next = file.GetFrame(CMPAFileInfo::eNext, frame, true);
      // Without this check, a parser that returned the same or an earlier frame would keep the
      // loop running for ever.
      if (next != nullptr && (previousSize == 0 || next->GetOffset() <= previousOffset)) {
        sdlog_error("%s: MP3 frame parser made no progress file=%s prev_offset=%lu prev_size=%lu next_offset=%lu",
                    "getMP3RangePositionsEx", path, ul(previousOffset), ul(previousSize), ul(next->GetOffset()));
        delete next;
        return false;
      }
      frame = next;
    }
    // Times past the audio mean the end of the last frame, before any trailing tags. If both lie
    // there, the range is empty.
    if (!startFound) startOffset = lastFrameEnd;
    if (!endFound) endOffset = lastFrameEnd;
    return true;
  } catch (const CMPAException& error) {
    sdlog_error("%s: MP3 parser exception file=%s error=%s", "getMP3RangePositionsEx", path,
                error.GetErrorDescription() != nullptr ? error.GetErrorDescription() : "");
    return false;
  }
}

// Copies [begin, end) to wherever out stands, so the order of calls sets the order of the output.
// written runs on across calls: 10000 of 20000 bytes with base 20 and span 80 reports 20 + 80 * 50
// / 100 = 60. An empty range succeeds without writing.
bool copyMP3FileRange(FILE* in, FILE* out, uint32_t begin, uint32_t end, cMp3EditProgress* progress,
                      uint64_t total, uint64_t& written, int base, int span, const char* step)
{
  if (end < begin) {
    sdlog_error("%s: invalid range %s begin=%lu end=%lu", "copyMP3FileRange", step, ul(begin), ul(end));
    return false;
  }
  if (fseeko(in, static_cast<off_t>(begin), SEEK_SET) != 0) {
    sdlog_error("%s: fseek failed %s begin=%lu", "copyMP3FileRange", step, ul(begin));
    return false;
  }
  uint8_t buffer[kCopyPiece];
  size_t requested = 0;
  size_t got = 0;
  size_t put = 0;
  while (begin < end) {
    if (progress != nullptr && progress->cancelled()) return false;
    requested = std::min<size_t>(end - begin, kCopyPiece);
    got = fread(buffer, 1, requested, in);
    // End of input or a read error; a merely short read goes on with the next block.
    if (got == 0) break;
    put = fwrite(buffer, 1, got, out);
    if (put != got) break;
    written += got;
    if (progress != nullptr && total != 0) {
      const uint64_t share = written * 100 / total;
      progress->setPercent(static_cast<int>(std::min<uint64_t>(base + span * share / 100, 100)));
    }
    begin += static_cast<uint32_t>(got);
  }
  // The breaks above leave begin short of end, so this alone tells success; got then tells a
  // failed read from a failed write.
  if (begin >= end) return true;
  if (got == 0) {
    sdlog_error("%s: fread made no progress %s pos=%lu end=%lu requested=%lu", "copyMP3FileRange", step, ul(begin),
                ul(end), ul(requested));
  } else {
    sdlog_error("%s: fwrite failed %s pos=%lu read=%lu written=%lu", "copyMP3FileRange", step, ul(begin), ul(got),
                ul(put));
  }
  return false;
}

namespace {

// Writes the source up to s, the replacement's audio, then the source from e on. A null
// replacement makes it a deletion. Leading and trailing tags of the source survive, as they lie in
// the head and the tail.
bool replaceWith(cMp3EditProgress& progress, const char* source, const char* replacement, const char* output,
                 float start, float end)
{
  if (replacement != nullptr && !isMP3FormatSame(source, replacement)) return false;
  uint32_t s = 0;
  uint32_t e = 0;
  if (!getMP3RangePositionsEx(source, start, end, s, e, &progress)) return false;
  uint32_t rb = 0;
  uint32_t re = 0;
  if (replacement != nullptr) {
    try {
      CMPAFileInfo info(replacement);
      rb = info.m_tags->GetBegin();
      re = info.m_tags->GetEnd();
    } catch (const CMPAException& error) {
      sdlog_error("%s: MP3 parser exception file=%s error=%s", "replaceMP3Range", replacement,
                  error.GetErrorDescription() != nullptr ? error.GetErrorDescription() : "");
      return false;
    }
  }
  FILE* in = fopen(source, "rb");
  // Opened only once the source is open, because "wb+" empties an existing file.
  FILE* out = in != nullptr ? fopen(output, "wb+") : nullptr;
  FILE* repl = (out != nullptr && replacement != nullptr) ? fopen(replacement, "rb") : nullptr;
  if (in == nullptr || out == nullptr || (replacement != nullptr && repl == nullptr)) {
    closeAll(in, out, repl);
    return false;
  }
  uint64_t size = 0;
  // Offsets beyond the file would make size - e wrap in the total.
  if (!fileSize(in, size) || size < s || size < e) {
    sdlog_error("%s: invalid source range size=%lu start=%lu end=%lu file=%s", "replaceMP3Range", ul(size), ul(s),
                ul(e), source);
    closeAll(in, out, repl);
    return false;
  }
  // A range whose end lies before its start would make the total wrap; nothing of it is copied.
  const uint64_t replaced = re > rb ? re - rb : 0;
  const uint64_t total = s + replaced + (size - e);
  sdlog_message("%s: in=%s replace=%s out=%s size=%lu start=%lu end=%lu replace_begin=%lu replace_end=%lu "
                "total=%lu",
                "replaceMP3Range", source, replacement != nullptr ? replacement : "", output, ul(size), ul(s), ul(e),
                ul(rb), ul(re), ul(total));
  uint64_t written = 0;
  bool ok = copyMP3FileRange(in, out, 0, s, &progress, total, written, 20, 80, "source-head");
  if (ok && repl != nullptr) ok = copyMP3FileRange(repl, out, rb, re, &progress, total, written, 20, 80, "replacement");
  if (ok) {
    ok = copyMP3FileRange(in, out, e, static_cast<uint32_t>(size), &progress, total, written, 20, 80,
                          "source-tail");
  }
  // Closing comes first in the expression, so the files are closed even when a copy failed.
  return closeWithOutput(out, in, repl) && ok;
}

}  // namespace

bool replaceMP3Range(const char* source, const char* replacement, const char* output, float start, float end)
{
  cMp3EditProgress progress;
  const bool ok = replaceWith(progress, source, replacement, output, start, end);
  progress.finish();
  return ok;
}

// Inserts the recording's audio between the source's audio and its trailing tags. There is no
// frame scan, so the copies share the whole 0 to 100 percent.
bool appendMP3File(const char* source, const char* recorded, const char* output)
{
  cMp3EditProgress progress;
  if (!isMP3FormatSame(source, recorded)) {
    sdlog_error("%s: MP3 format mismatch in=%s append=%s", "appendMP3File", source, recorded);
    return false;
  }
  uint32_t audioEnd = 0;
  uint32_t rb = 0;
  uint32_t re = 0;
  try {
    CMPAFileInfo in(source);
    audioEnd = in.m_tags->GetEnd();
    CMPAFileInfo rec(recorded);
    rb = rec.m_tags->GetBegin();
    re = rec.m_tags->GetEnd();
  } catch (const CMPAException& error) {
    sdlog_error("%s: MP3 parser exception: %s", "appendMP3File",
                error.GetErrorDescription() != nullptr ? error.GetErrorDescription() : "");
    return false;
  }
  FILE* in = fopen(source, "rb");
  FILE* rec = in != nullptr ? fopen(recorded, "rb") : nullptr;
  // Opened last, so an input that cannot be opened leaves an existing output untouched.
  FILE* out = rec != nullptr ? fopen(output, "wb+") : nullptr;
  if (out == nullptr) {
    closeAll(in, rec, out);
    return false;
  }
  uint64_t size = 0;
  if (!fileSize(in, size) || size < audioEnd || re < rb) {
    sdlog_error("%s: invalid append ranges in_size=%lu in_audio_end=%lu append_begin=%lu append_end=%lu",
                "appendMP3File", ul(size), ul(audioEnd), ul(rb), ul(re));
    closeAll(in, rec, out);
    return false;
  }
  const uint64_t total = size + (re - rb);
  sdlog_message("%s: in=%s append=%s out=%s in_size=%lu in_audio_end=%lu append_begin=%lu append_end=%lu "
                "total=%lu",
                "appendMP3File", source, recorded, output, ul(size), ul(audioEnd), ul(rb), ul(re), ul(total));
  uint64_t written = 0;
  bool ok = copyMP3FileRange(in, out, 0, audioEnd, &progress, total, written, 0, 100,
                             "append-source-audio-and-header");
  if (ok) ok = copyMP3FileRange(rec, out, rb, re, &progress, total, written, 0, 100, "append-recorded-tail");
  if (ok) {
    ok = copyMP3FileRange(in, out, audioEnd, static_cast<uint32_t>(size), &progress, total, written, 0, 100,
                          "append-source-tags");
  }
  ok = closeWithOutput(out, in, rec) && ok;
  progress.finish();
  return ok;
}

bool extractMP3Range(const char* source, const char* output, float start, float end)
{
  cMp3EditProgress progress;
  uint32_t s = 0;
  uint32_t e = 0;
  // Equal offsets mean both times fall in one frame or past the audio; this is refused before the
  // output is created.
  if (!getMP3RangePositionsEx(source, start, end, s, e, &progress) || s == e) return false;
  FILE* in = fopen(source, "rb");
  FILE* out = in != nullptr ? fopen(output, "wb+") : nullptr;
  if (out == nullptr) {
    closeAll(in, out, nullptr);
    return false;
  }
  // The export is a device recording of its own.
  bool ok = fwrite(kDeviceRecordingHeader.data(), 1, kDeviceRecordingHeader.size(), out) ==
            kDeviceRecordingHeader.size();
  // Leaves out the header written above, to match the total of e - s, so the copy ends at exactly
  // 100.
  uint64_t written = 0;
  if (ok) ok = copyMP3FileRange(in, out, s, e, &progress, e - s, written, 20, 80, "copy-range");
  ok = closeWithOutput(out, in, nullptr) && ok;
  progress.finish();
  return ok;
}
