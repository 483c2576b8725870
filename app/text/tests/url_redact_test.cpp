#include "app/text/url_redact.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlRedact, HidesUserInformationAndTokenValuesOnly)
{
  const struct {
    const char* name;
    std::string url;
    std::string shown;
  } cases[] = {
      {"no user information", "http://example.com:83/daisy/service?book=12",
       "http://example.com:83/daisy/service?book=12"},
      {"user and password", "http://user:pa55@10.1.2.3:3128/", "http://***@10.1.2.3:3128/"},
      {"user without password", "https://ghp_abc@example.com/a.mp3", "https://***@example.com/a.mp3"},
      {"'@' inside the password", "http://u:p@ss@host/x", "http://***@host/x"},
      {"'@' in the path is no login", "http://host/a@b.mp3", "http://host/a@b.mp3"},
      {"token first", "http://host/s?token=abc123&id=7", "http://host/s?token=***&id=7"},
      {"token later", "http://host/s?id=7&Access_Token=abc&x=1", "http://host/s?id=7&Access_Token=***&x=1"},
      {"every listed name",
       "http://h/"
       "?key=1&api_key=2&APIKEY=3&password=4&pass=5&pwd=6&secret=7&sig=8&"
       "signature=9&auth=10&session=11",
       "http://h/"
       "?key=***&api_key=***&APIKEY=***&password=***&pass=***&pwd=***&secret=**"
       "*&sig=***&signature=***"
       "&auth=***&session=***"},
      {"names that only contain a secret word stay", "http://h/?keyword=a&passage=b&tokens=c",
       "http://h/?keyword=a&passage=b&tokens=c"},
      {"';' separates parameters too", "http://h/?a=1;sig=zz", "http://h/?a=1;sig=***"},
      {"empty value", "http://h/?token=&a=1", "http://h/?token=***&a=1"},
      {"name without value", "http://h/?token&a=1", "http://h/?token&a=1"},
      {"fragment kept, its token hidden", "http://h/p?token=t#access_token=f&state=s",
       "http://h/p?token=***#access_token=***&state=s"},
      {"plain fragment", "http://h/p#chapter=2", "http://h/p#chapter=2"},
      {"'?' inside the fragment is not a query", "http://h/p#x?token=t", "http://h/p#x?token=t"},
      {"encoded value", "http://h/?token=a%26b%3Dc&n=%D0%9A", "http://h/?token=***&n=%D0%9A"},
      {"encoded name", "http://h/?api%5Fkey=v&Pass%77ord=w", "http://h/?api%5Fkey=***&Pass%77ord=***"},
      {"encoded user information", "http://us%40er:p%3Ass@h/", "http://***@h/"},
      {"broken escape in a name", "http://h/?%4=1&%zztoken=2", "http://h/?%4=1&%zztoken=2"},
      {"proxy form without scheme", "user:pass@10.1.2.3:3128", "***@10.1.2.3:3128"},
      {"device path", "/External Card/Книга.mp3", "/External Card/Книга.mp3"},
      {"empty", "", ""},
      {"scheme only", "http://", "http://"},
      {"empty user information", "http://@host", "http://***@host"},
      {"no host", "http:///path?pwd=1", "http:///path?pwd=***"},
      {"bad scheme", "1h ttp://u:p@h/", "1h ttp://***@h/"},
      {"'://' only in the path", "/a/b://u:p@h", "/a/b://u:p@h"},
      {"lone '?'", "http://h?", "http://h?"},
      {"trailing '&'", "http://h/?sig=1&", "http://h/?sig=***&"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_url(c.url), c.shown) << c.name;
}

}  // namespace
