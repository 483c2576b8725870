// Feeds arbitrary bytes to BoxStreamParser whole and in pieces (their lengths drawn from the
// first input byte) and checks what it promises: both ways agree on success, on the boxes and on
// the end position of the first segment index; every box lies inside its container; counts fit
// their boxes; a media payload points into the bytes it was handed or nowhere.
#include "fuzz/fuzz_support.h"
#include "streaming/Youtube/BoxStreamParser.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

using dash2hls::Box;
using dash2hls::fourcc;

namespace {

using Shape = std::tuple<unsigned, uint64_t, uint32_t, uint32_t, bool>;

// Checks one level of boxes and recurses into finished containers, adding each box to shapes
// before its children. That fixed order lets two parses be compared as plain vectors. The range
// ends before end; whole is null when the bytes came in pieces.
void checkTree(const BoxStreamParser& parser, uint64_t start, uint64_t end, const uint8_t* whole, size_t wholeSize,
               std::vector<Shape>& shapes)
{
  uint64_t next = start;
  for (const Box& box : parser.boxes()) {
    // Boxes must follow each other without gaps. next does not move past an unfinished box, so a
    // box after it at a later position fails here.
    fuzz_check(box.Position() == next);
    shapes.emplace_back(box.Depth(), box.Position(), box.Size(), box.Type(), box.Done());
    fuzz_check(box.Depth() <= dash2hls::kMaxDepth);
    if (!box.Done()) continue;
    fuzz_check(box.Size() >= dash2hls::kBoxHeader);
    // The subtraction is unsigned, so the check above must come first: a size below the header
    // length would wrap to a huge body.
    fuzz_check(box.Size() - dash2hls::kBoxHeader <= dash2hls::kMaxBoxBody);
    fuzz_check(box.Position() + box.Size() <= end);
    next = box.Position() + box.Size();
    const uint32_t body = box.Size() - dash2hls::kBoxHeader;
    if (const auto* run = box.ContentsAs<dash2hls::TrunContents>()) {
      // Counts are held against the body at 4 bytes a sample and, below, 12 bytes a reference: a
      // 36-byte body allows at most 9 samples or 3 references.
      fuzz_check(run->samples.size() * 4 <= body);
      fuzz_check(run->samples.empty() || run->samples.size() == run->declaredSampleCount);
    }
    if (const auto* index = box.ContentsAs<dash2hls::SidxContents>()) fuzz_check(index->references.size() * 12 <= body);
    if (const auto* media = box.ContentsAs<dash2hls::MdatContents>()) {
      fuzz_check(media->payloadLength == body);
      fuzz_check(media->payloadPosition == box.BodyPosition());
      // Payload addresses can be compared only for the whole parse, where one buffer holds the
      // stream; the buffers of the pieces are gone by now.
      if (media->payload != nullptr && whole != nullptr) {
        fuzz_check(media->payload >= whole && media->payload + media->payloadLength <= whole + wholeSize);
        fuzz_check(media->payload == whole + media->payloadPosition);
      }
    }
    if (const auto* es = box.ContentsAs<dash2hls::EsdsContents>()) {
      fuzz_check(es->decoderSpecificInfo.size() <= body);
      fuzz_check(es->audioConfig.adtsFrequencyIndex() <= 15);
    }
    if (const auto* entry = box.ContentsAs<dash2hls::AudioSampleEntryContents>()) (void)entry->esds();
    if (const auto* children = dynamic_cast<const BoxStreamParser*>(box.Children())) {
      fuzz_check(dash2hls::isContainerType(box.Type()));
      fuzz_check(children->Idle());
      // Children need not begin at the body's first byte, so the walk starts where the first child
      // says it is; only later children are tested for gaps.
      checkTree(*children, children->boxes().empty() ? box.BodyPosition() : children->boxes().front().Position(),
                box.Position() + box.Size(), whole, wholeSize, shapes);
    }
  }
}

// A type found at the top level must also be found by the deep search, though the two may return
// different boxes.
void checkFinders(const BoxStreamParser& parser)
{
  static const uint32_t types[] = {fourcc("sidx"), fourcc("mvhd"), fourcc("mdhd"), fourcc("mp4a"), fourcc("enca"),
                                   fourcc("esds"), fourcc("avcC"), fourcc("encv"), fourcc("tenc"), fourcc("trun"),
                                   fourcc("mdat"), fourcc("tfhd"), fourcc("trex")};
  for (uint32_t type : types) {
    const Box* deep = parser.FindDeepBox(type);
    const Box* top = parser.FindBox(type);
    fuzz_check(deep == nullptr || deep->Type() == type);
    fuzz_check(top == nullptr || (top->Type() == type && top->Depth() == 0));
    fuzz_check(top == nullptr || deep != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  if (size < 1) return 0;
  uint32_t state = data[0] * 2654435761u + 1;
  const uint8_t* stream = data + 1;
  const size_t length = size - 1;
  // Means "no index end reported" for both parses and serves as the missing upper limit of the top
  // level.
  constexpr uint64_t kUnset = std::numeric_limits<uint64_t>::max();

  BoxStreamParser whole;
  uint64_t wholeEnd = kUnset;
  const bool wholeOk = whole.Parse(stream, length, fourcc("sidx"), &wholeEnd) == length;
  std::vector<Shape> wholeShapes;
  checkTree(whole, 0, kUnset, stream, length, wholeShapes);
  checkFinders(whole);
  // After success each byte is either consumed or still buffered, with none lost or counted twice.
  if (wholeOk) fuzz_check(whole.streamPosition() + whole.bufferedBytes() == length);
  if (wholeEnd != kUnset) fuzz_check(wholeEnd <= whole.streamPosition());

  // The same bytes in pieces, each in a buffer of its own.
  BoxStreamParser pieces;
  uint64_t piecesEnd = kUnset;
  bool piecesOk = true;
  for (size_t offset = 0; offset < length && piecesOk;) {
    state = state * 1103515245u + 12345u;
    // The top four bits choose the range: 0 to 3 give up to 8 bytes, 4 to 11 up to 300, the rest
    // up to 70000. A first byte of 0 makes state 1, then 1103527590; its top bits are 4, so the
    // first piece is 1 + 4310654 % 300 = 255 bytes, or the whole stream if shorter.
    const size_t limit = (state >> 28) < 4 ? 8 : (state >> 28) < 12 ? 300 : 70000;
    const size_t piece = std::min<size_t>(1 + (state >> 8) % limit, length - offset);
    const std::vector<uint8_t> copy(stream + offset, stream + offset + piece);
    piecesOk = pieces.Parse(copy.data(), copy.size(), fourcc("sidx"), &piecesEnd) == piece;
    offset += piece;
  }
  std::vector<Shape> pieceShapes;
  checkTree(pieces, 0, kUnset, nullptr, 0, pieceShapes);
  checkFinders(pieces);
  // An empty stream is "failed" whole (0) yet needs no call in pieces.
  if (length > 0) fuzz_check(wholeOk == piecesOk);
  // After a failure the two parsers may have stopped at different points, so their trees and
  // positions are compared only on success.
  if (wholeOk && piecesOk) {
    fuzz_check(wholeShapes == pieceShapes);
    fuzz_check(wholeEnd == piecesEnd);
    fuzz_check(whole.Idle() == pieces.Idle());
    fuzz_check(whole.streamPosition() == pieces.streamPosition());
    fuzz_check(whole.bufferedBytes() == pieces.bufferedBytes());
  }
  return 0;
}
