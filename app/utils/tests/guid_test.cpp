/*
 * Checks the conversions between GUIDs and 32-digit identifiers. Formatting takes 16 raw bytes or
 * separate fields and writes upper-case digits with some bytes swapped, while parsing copies the
 * digits of the text in their order and case. The expected strings fix that byte order, since an
 * identifier in any other order would not match.
 */
#include "app/utils/guid.h"

#include "app/utils/md5.h"

#include <gtest/gtest.h>

TEST(GuidToHex32, RecordBytesComeOutAsLittleEndianFields)
{
  // Bytes 0 to 3 form one little-endian number, 03020100; the next three pairs are swapped as
  // well, giving 0504, 0706 and 0908. The last six bytes keep their order.
  const std::array<uint8_t, 16> counting = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                            0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
  EXPECT_EQ(guid_to_hex32(counting), "03020100050407060908" "0A0B0C0D0E0F");

  const std::array<uint8_t, 16> startsWith01020304 = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(guid_to_hex32(startsWith01020304).substr(0, 8), "04030201");
}

TEST(GuidToHex32, MediaIdentifierOfADigest)
{
  Md5Context context;
  md5_init(context);
  md5_update(context, "abc", 3);
  Md5Digest digest;
  // The digest begins 90 01 50 98, which comes out as 98500190; the pair 3c d2 becomes D23C.
  md5_final(digest, context);
  // The conventional form is 900150983cd24fb0d6963f7d28e17f72; stored identifiers use this one.
  EXPECT_EQ(guid_to_hex32(digest), "98500190D23CB04F96D63F7D28E17F72");
}

TEST(GuidToHex32, GuidFieldsKeepTheSwappedDataFourHead)
{
  const uint8_t data4[8] = {0x12, 0x34, 0xab, 0xcd, 0xef, 0x01, 0x02, 0x03};
  // The three numeric fields print by value, but the first two bytes of data4 are swapped, so 12
  // 34 becomes 3412.
  EXPECT_EQ(guid_to_hex32(0x0123abcd, 0x4567, 0x89ef, data4), "0123ABCD456789EF3412ABCDEF010203");

  const uint8_t zeros[8] = {};
  // Small values are padded with zeros to the full width of 8, 4 and 4 digits.
  EXPECT_EQ(guid_to_hex32(0x1, 0x2, 0x3, zeros), "00000001000200030000000000000000");
}

TEST(ParseGuid, AcceptsFullGroupsAndRefusesDeviations)
{
  struct Case {
    bool braced;
    const char* text;
    const char* identifier;  // null: refused
  };
  // Groups must have 8, 4, 4, 4 and 12 hex digits with dashes between them. Matching ends at the
  // twelfth digit of the last group, so a missing closing brace passes, while a short group or a
  // long inner one is refused. The prefix must stand at the very start in upper case.
  const Case cases[] = {
      {true, "GUID={0123abcd-EF01-4567-89aB-CDEF01234567}", "0123abcdEF01456789aBCDEF01234567"},
      {true, "GUID={0123abcd-EF01-4567-89aB-CDEF01234567", "0123abcdEF01456789aBCDEF01234567"},
      {true, "GUID={0123abcd-EF01-4567-89aB-CDEF01234567) and more", "0123abcdEF01456789aBCDEF01234567"},
      // A longer last group is read up to its full length; what follows is not looked at.
      {true, "GUID={0123abcd-EF01-4567-89aB-CDEF012345678}", "0123abcdEF01456789aBCDEF01234567"},
      {true, "GUID={123abcd-EF01-4567-89aB-CDEF01234567}", nullptr},
      {true, "GUID={0123abcd-EF01-4567-89aB-CDEF0123456}", nullptr},
      {true, "GUID={0123abcd-EF01-4567-89a-CDEF01234567}", nullptr},
      {true, "GUID={0123abcd-EF012-4567-89aB-CDEF01234567}", nullptr},
      {true, "GUID={0123abcg-EF01-4567-89aB-CDEF01234567}", nullptr},
      {true, "GUID={0123abcd EF01-4567-89aB-CDEF01234567}", nullptr},
      {true, "{0123abcd-EF01-4567-89aB-CDEF01234567}", nullptr},
      {true, "guid={0123abcd-EF01-4567-89aB-CDEF01234567}", nullptr},
      {true, " GUID={0123abcd-EF01-4567-89aB-CDEF01234567}", nullptr},
      {true, "", nullptr},
      {false, "0123abcd-EF01-4567-89aB-CDEF01234567", "0123abcdEF01456789aBCDEF01234567"},
      {false, "0123abcd-EF01-4567-89aB-CDEF01234567}\r\n", "0123abcdEF01456789aBCDEF01234567"},
      {false, "GUID={0123abcd-EF01-4567-89aB-CDEF01234567}", nullptr},
      {false, "0123abcd-EF01-4567-89aB-CDEF0123456", nullptr},
      {false, "0123abcd-EF01-4567-89aB-xDEF01234567", nullptr},
      {false, "0123abcdEF01456789aBCDEF01234567", nullptr},
      {false, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.braced ? "braced " : "bare ") << '"' << c.text << '"');
    // The preset value shows that a refused text leaves the output untouched.
    std::string identifier = "unchanged";
    const bool parsed =
        c.braced ? parse_guid_braced(c.text, identifier) : parse_guid_text(c.text, identifier);
    EXPECT_EQ(parsed, c.identifier != nullptr);
    EXPECT_EQ(identifier, c.identifier ? c.identifier : "unchanged");
  }
}
