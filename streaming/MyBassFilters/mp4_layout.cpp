#include "streaming/MyBassFilters/mp4_layout.h"

#include <cstring>

namespace {

// ftyp, free, skip, wide, uuid, pdin, a meta box or two: real files decide within a few boxes.
constexpr int kMaxTopBoxes = 16;
// A movie box this large is no audio file's; the model would hold it in memory.
constexpr uint64_t kMaxMovieBox = 32u * 1024 * 1024;

bool isType(const char type[4], const char* fourcc)
{
  return std::memcmp(type, fourcc, 4) == 0;
}

// What an MP4 may begin with: anything else is no MP4, and its "box sizes" are not followed
// (a seek to them would wait for a download to reach them).
bool opensAnMp4(const char type[4])
{
  static const char* const kFirstBoxes[] = {"ftyp", "styp", "moov", "moof", "sidx", "mdat",
                                            "free", "skip", "wide", "pdin"};
  for (const char* first : kFirstBoxes)
    if (isType(type, first)) return true;
  return false;
}

bool readU64(isobmff::ByteSource& source, uint64_t& value)
{
  uint8_t bytes[8];
  if (!source.read(bytes, sizeof bytes)) return false;
  value = 0;
  for (uint8_t byte : bytes) value = value << 8 | byte;
  return true;
}

// A movie decides by its sample table: samples listed there make a plain file; fragment
// defaults ("mvex") with an empty table make a fragmented one.
eMp4Layout movieLayout(isobmff::ByteSource& source, uint32_t size)
{
  isobmff::BoxSimpleList movie("moov", size);
  if (!movie.parse(source)) return eMp4LayoutUnknown;
  auto* sizes = isobmff::findFirstOf<isobmff::BoxSTSZ>(&movie, "stsz");
  // The sample-size box: a default size, then the sample count.
  const uint32_t samples = sizes ? sizes->payloadWord(4) : 0;
  const bool fragmentDefaults = isobmff::findFirst(&movie, "mvex") != nullptr;
  if (samples > 0 && !fragmentDefaults) return eMp4LayoutPlain;
  if (fragmentDefaults) return eMp4LayoutFragmented;
  return eMp4LayoutUnknown;
}

}  // namespace

eMp4Layout probeMp4Layout(isobmff::ByteSource& source)
{
  uint64_t position = 0;
  bool movieSeen = false;
  for (int box = 0; box < kMaxTopBoxes; ++box) {
    uint32_t size32 = 0;
    char type[5] = {};
    if (!source.seek(position) || !isobmff::readBoxHeader(source, size32, type)) return eMp4LayoutUnknown;
    if (box == 0 && !opensAnMp4(type)) return eMp4LayoutUnknown;
    uint64_t size = size32;
    if (size32 == 1 && (!readU64(source, size) || size < 16)) return eMp4LayoutUnknown;
    if (isType(type, "moof") || isType(type, "sidx")) return eMp4LayoutFragmented;
    // Media data before any movie: the movie follows it, at the end of the file.
    if (isType(type, "mdat")) return movieSeen ? eMp4LayoutUnknown : eMp4LayoutPlain;
    if (isType(type, "moov")) {
      if (size32 < 8 || size > kMaxMovieBox) return eMp4LayoutUnknown;
      const eMp4Layout layout = movieLayout(source, size32);
      if (layout != eMp4LayoutUnknown) return layout;
      movieSeen = true;
    }
    // A size of 0 runs to the end of the file: nothing follows it.
    if (size32 == 0 || (size32 != 1 && size < 8)) return eMp4LayoutUnknown;
    const uint64_t length = source.length();
    if (length != isobmff::kUnknownLength && size > length - position) return eMp4LayoutUnknown;
    position += size;
  }
  return eMp4LayoutUnknown;
}

const char* mp4LayoutName(eMp4Layout layout)
{
  switch (layout) {
    case eMp4LayoutFragmented: return "fragmented";
    case eMp4LayoutPlain: return "plain";
    default: return "unknown";
  }
}
