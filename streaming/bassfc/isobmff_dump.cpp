// The text dumps of the boxes: one line per field, each beginning with the caller's indent;
// lists stop after their first 10 elements.
#include "streaming/bassfc/isobmff.h"

#include <ostream>

namespace isobmff {

namespace {

// Prints the fields of parsed boxes as indented text, reading only what parsing left in each
// object and never the byte source. A box whose body was decoded into named fields prints those
// directly. The sample tables keep raw payload bytes instead, so their dumps decode words on the
// spot through payloadWord, with listedEntries bounding most of the loops. Nothing here descends
// into children, so a caller that wants the whole tree has to walk it and choose the indent for
// each level.
constexpr size_t kListedAtMost = 10;

// The label carries the opening bracket and the closing text supplies the other one. The number
// after it is the full length, not the listed part: bytes 1, 2, 3 give "1,2,3,...] 3", with the
// dots present even though nothing was cut.
void dumpBytes(std::ostream& out, const std::string& indent, const char* label, const std::vector<uint8_t>& bytes)
{
  out << indent << label;
  // Without the conversion to unsigned, a uint8_t would be written to the stream as a character.
  for (size_t i = 0; i < bytes.size() && i < kListedAtMost; ++i) out << unsigned(bytes[i]) << ",";
  out << "...] " << bytes.size() << "\n";
}

// Taking the array by reference keeps its length of nine in the type, which the range loop needs.
// The words are printed as plain decimal integers.
void dumpMatrix(std::ostream& out, const std::string& indent, const uint32_t (&matrix)[9])
{
  out << indent << " matrix: [";
  for (uint32_t m : matrix) out << m << ",";
  out << "]\n";
}

// Entries of a sample table: those that the count announces and the payload holds, at most 10.
size_t listedEntries(const std::vector<uint8_t>& payload, size_t first, size_t entrySize, uint32_t count)
{
  // The size test comes first because the subtraction is unsigned and would wrap for a payload
  // shorter than the table's start. The division drops a partial last entry: 28 bytes with first 4
  // and entrySize 12 hold two entries, so a count of 5 lists 2.
  const size_t held = payload.size() > first ? (payload.size() - first) / entrySize : 0;
  size_t listed = count < held ? count : held;
  return listed < kListedAtMost ? listed : kListedAtMost;
}

}  // namespace

// Box classes without an override, such as the plain containers, print nothing.
void Box::dump(std::ostream&, const std::string&) const
{
}

// Flags come out in decimal, so 0x000301 reads as 769.
void FullBox::dumpVersionFlags(std::ostream& out, const std::string& indent) const
{
  out << indent << " v" << unsigned(m_version) << " flags:" << m_flags << "\n";
}

void FullBufBox::dump(std::ostream& out, const std::string& indent) const
{
  dumpBytes(out, indent, " : [", m_payload);
}

void UnknownBox::dump(std::ostream& out, const std::string& indent) const
{
  dumpBytes(out, indent, " unknown_body: [", m_payload);
}

void BoxFREE::dump(std::ostream& out, const std::string& indent) const
{
  dumpBytes(out, indent, " body: [", m_payload);
}

// Prints the payload's position in the source, since the bytes themselves were not loaded.
void UnknownBoxRef::dump(std::ostream& out, const std::string& indent) const
{
  out << indent << " unknown_ref: " << m_payloadOffset << "\n";
}

void BoxSTSD::dump(std::ostream& out, const std::string& indent) const
{
  out << indent << " count: " << payloadWord(0) << "\n";
  // Entries start behind the 4-byte count and vary in length, so the walk follows each entry's own
  // size instead of using listedEntries.
  size_t pos = 4;
  for (size_t i = 0; i < payloadWord(0) && i < kListedAtMost; ++i) {
    const uint32_t entrySize = payloadWord(pos);
    // payloadWord gives 0 past the end, which the first test catches. A size below 8 cannot cover
    // the entry's size and type, and 0 would keep the walk on the same spot. The second test
    // ensures that the four type bytes read below lie inside the payload.
    if (entrySize < 8 || pos + 8 > m_payload.size()) break;
    out << indent << " desc len:" << entrySize << "\n";
    out << indent << "  type: " << std::string(reinterpret_cast<const char*>(&m_payload[pos + 4]), 4) << "("
        << format() << "\n";
    pos += entrySize;
  }
}

void BoxSTSC::dump(std::ostream& out, const std::string& indent) const
{
  out << indent << " count: " << payloadWord(0) << "\n";
  for (size_t i = 0, n = listedEntries(m_payload, 4, 12, payloadWord(0)); i < n; ++i) {
    // Entry 1 starts at byte 16, with its three words at 16, 20 and 24.
    const size_t at = 4 + i * 12;
    out << indent << " stsc first_chunk:" << payloadWord(at) << "\n";
    out << indent << "     spc:" << payloadWord(at + 4) << "\n";
    out << indent << "     descidx:" << payloadWord(at + 8) << "\n";
  }
}

void BoxSTTS::dump(std::ostream& out, const std::string& indent) const
{
  out << indent << " count: " << payloadWord(0) << "\n";
  // Entries are pairs of words behind the count: entry 2 has its count at byte 20 and its delta at
  // 24.
  for (size_t i = 0, n = listedEntries(m_payload, 4, 8, payloadWord(0)); i < n; ++i) {
    out << indent << " stts count:" << payloadWord(4 + i * 8) << "\n";
    out << indent << "      delta:" << payloadWord(8 + i * 8) << "\n";
  }
}

void BoxCTTS::dump(std::ostream& out, const std::string& indent) const
{
  out << indent << " count: " << payloadWord(0) << "\n";
  for (size_t i = 0, n = listedEntries(m_payload, 4, 8, payloadWord(0)); i < n; ++i) {
    out << indent << " sample count:" << payloadWord(4 + i * 8) << "\n";
    out << indent << "        offset:" << payloadWord(8 + i * 8) << "\n";
  }
}

void BoxSTCO::dump(std::ostream& out, const std::string& indent) const
{
  out << indent << " count: " << payloadWord(0) << "\n";
  // Single-word entries behind the count, so the tenth and last one listed is read at byte 40.
  for (size_t i = 0, n = listedEntries(m_payload, 4, 4, payloadWord(0)); i < n; ++i)
    out << indent << "  offset:" << payloadWord(4 + i * 4) << "\n";
}

void BoxSTSS::dump(std::ostream& out, const std::string& indent) const
{
  out << indent << " count: " << payloadWord(0) << "\n";
  for (size_t i = 0, n = listedEntries(m_payload, 4, 4, payloadWord(0)); i < n; ++i)
    out << indent << "  sync:" << payloadWord(4 + i * 4) << "\n";
}

void BoxSTSZ::dump(std::ostream& out, const std::string& indent) const
{
  // Unlike the other tables, the count is the second word here, and the entries start at byte 8.
  const uint32_t constant = payloadWord(0);
  out << indent << " count: " << payloadWord(4) << "\n";
  out << indent << " constant: " << constant << "\n";
  // A nonzero constant is the size shared by all samples, and no per-sample table follows it.
  if (constant != 0)
    return;
  for (size_t i = 0, n = listedEntries(m_payload, 8, 4, payloadWord(4)); i < n; ++i)
    out << indent << "  size:" << payloadWord(8 + i * 4) << "\n";
}

void BoxMVHD::dump(std::ostream& out, const std::string& indent) const
{
  dumpVersionFlags(out, indent);
  out << indent << " created: " << creationTime << "\n";
  out << indent << " modified: " << modificationTime << "\n";
  // Duration is in timescale units and the fraction is left undivided: 90000/1000 means 90
  // seconds.
  out << indent << " duration: " << duration << "/" << timescale << "\n";
  out << indent << " rate: " << rate << "\n";
  // The volume sits in the upper half of this word, so a volume field of 0x0100 with zero reserved
  // bits prints as 16777216.
  out << indent << " volume: " << volumeWord << "\n";
  out << indent << " next_track: " << nextTrackId << "\n";
  dumpMatrix(out, indent, matrix);
}

void BoxMDHD::dump(std::ostream& out, const std::string& indent) const
{
  out << indent << " timeScale: " << timescale << "\n";
  out << indent << " duration: " << duration << "\n";
}

void BoxTKHD::dump(std::ostream& out, const std::string& indent) const
{
  dumpVersionFlags(out, indent);
  out << indent << " created: " << creationTime << "\n";
  out << indent << " modified: " << modificationTime << "\n";
  out << indent << " track_id: " << trackId << "\n";
  out << indent << " duration: " << duration << "\n";
  out << indent << " volume: " << volume << "\n";
  out << indent << " width: " << width << "\n";
  out << indent << " height: " << height << "\n";
  dumpMatrix(out, indent, matrix);
}

void BoxHDLR::dump(std::ostream& out, const std::string& indent) const
{
  out << indent << " type: " << handlerType() << "\n";
  out << indent << " name: " << name << "\n";
}

void BoxFTYP::dump(std::ostream& out, const std::string& indent) const
{
  // The brand has no terminating zero, so the length must be passed explicitly.
  out << indent << " major: " << std::string(majorBrand, 4) << "\n";
  out << indent << " minor: " << minorVersion << "\n";
}

void BoxTREX::dump(std::ostream& out, const std::string& indent) const
{
  dumpVersionFlags(out, indent);
  out << indent << " track_id: " << trackId << "\n";
  out << indent << " sample_desc: " << defaultSampleDescriptionIndex << "\n";
  out << indent << " sample_duration: " << defaultSampleDuration << "\n";
  out << indent << " sample_size: " << defaultSampleSize << "\n";
  out << indent << " sample_flags: " << defaultSampleFlags << "\n";
}

void BoxSIDX::dump(std::ostream& out, const std::string& indent) const
{
  dumpVersionFlags(out, indent);
  out << indent << " track_id: " << referenceId << "\n";
  out << indent << " time_scale: " << timescale << "\n";
  out << indent << " pts: " << earliestPresentationTime << "\n";
  out << indent << " first_offset: " << firstOffset << "\n";
  out << indent << " count: " << referenceCount() << "\n";
  for (size_t i = 0; i < referenceCount(); ++i) {
    // Word 0 is printed whole, with the reference type still in bit 31: type 1 and size 100 show
    // as 2147483748. Bit 31 of the third word tells whether the subsegment starts with a SAP.
    out << indent << "  ref: " << referenceWords[i * 3] << " duration:" << referenceWords[i * 3 + 1]
        << " sap:" << ((referenceWords[i * 3 + 2] & 0x80000000u) ? "true" : "false") << "\n";
  }
}

void BoxTRUN::dump(std::ostream& out, const std::string& indent) const
{
  dumpVersionFlags(out, indent);
  // The count is derived from the stored words, so a run that announces no per-sample field shows
  // 0.
  out << indent << " count: " << sampleCount() << "\n";
  // Without its flag the field is absent from the box, and printing the default 0 would look like
  // a real offset.
  if (m_flags & kDataOffsetPresent) out << indent << " data_offset: " << dataOffset << "\n";
  uint64_t sum = 0;
  for (uint32_t word : sampleWords) sum += word;
  out << indent << " mdat_size: " << sum << "\n";
}

}  // namespace isobmff
