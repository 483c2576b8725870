/*
 * Runs tables of cases through the number parsers and the masking of secret values for the log,
 * with the case's text or key in the failure message to identify it.
 */
#include "app/settings/settings_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsText, NumbersAreReadAsScanfReadsThem)
{
  struct Case {
    const char* text;
    bool isInt;
    int intValue;
    bool isUnsigned;
    unsigned unsignedValue;
  };
  const Case cases[] = {
      {"12ab", true, 12, true, 12u},
      {"  -7", true, -7, true, 4294967289u},
      {"+5", true, 5, true, 5u},
      {"2147483647", true, 2147483647, true, 2147483647u},
      {"4000000000", false, 0, true, 4000000000u},
      {"99999999999", false, 0, false, 0u},
      {"ab12", false, 0, false, 0u},
      {"", false, 0, false, 0u},
      {"-", false, 0, false, 0u},
  };
  for (const Case& c : cases) {
    int i = 0;
    unsigned u = 0;
    EXPECT_EQ(settings_parse_int(c.text, i), c.isInt) << "'" << c.text << "'";
    // The value is compared just on success; what a failed parse leaves in the output is not fixed
    // here.
    if (c.isInt) {
      EXPECT_EQ(i, c.intValue) << "'" << c.text << "'";
    }
    EXPECT_EQ(settings_parse_unsigned(c.text, u), c.isUnsigned) << "'" << c.text << "'";
    if (c.isUnsigned) {
      EXPECT_EQ(u, c.unsignedValue) << "'" << c.text << "'";
    }
  }
}

TEST(SettingsText, SecretValuesAreMaskedInTheLog)
{
  struct Case {
    const char* key;
    bool secret;
  };
  const Case cases[] = {{"proxy_password", true}, {"catalog_token", true}, {"wifi_key", true}, {"Cookie", true},
                        {"book_pass_by", false}, {"sleep_after", false}, {"keep_volume", false}};
  for (const Case& c : cases) EXPECT_EQ(settings_is_secret_key(c.key), c.secret) << c.key;
  EXPECT_EQ(settings_value_for_log("proxy_password", "abc"), "*** (3 bytes)");
  EXPECT_EQ(settings_value_for_log("sleep_after", "900"), "900");
}

}  // namespace
