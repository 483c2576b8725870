// The link exchange's answers as the service writes them (and as it might garble them), the
// format choice, and the texts made of a format.
#include "internet/catalog/sivracatalog_answer.h"
#include "internet/catalog/youtube_audio_format.h"
#include "testsupport/cFakeCatalogService.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entry = cFakeCatalogService::AudioEntry;

// Feeds hand-written and fixture-built JSON to parseSivracatalogAnswer and checks what lands in
// the answer, then turns a header map into JSON and back, and last checks the choice and the texts
// made from a YoutubeAudioFormat. No server runs here: cFakeCatalogService lends just its entry
// type and its static JSON writer. Several tests pass one answer object through many calls, so a
// result of an earlier call must not show up in a later one. The two helpers build complete input,
// from which a test then removes the part it is about.
Entry entry(const std::string& formatId)
{
  Entry made;
  made.formatId = formatId;
  made.url = "https://media.example/" + formatId;
  return made;
}

// A do_request answer with one member left out (none when `omit` is empty).
std::string doRequestWithout(const std::string& omit)
{
  // The values are finished JSON, quotes included, so that headers can be an object while the
  // others are strings.
  const std::vector<std::pair<std::string, std::string>> members = {
      {"type", "\"do_request\""}, {"url", "\"https://yt.example/watch\""}, {"body", "\"\""},
      {"headers", "{\"Accept\":\"*/*\"}"}, {"method", "\"GET\""}, {"post_result_to", "\"http://svc/r\""}};
  std::string text = "{";
  for (const auto& [name, value] : members) {
    if (name == omit) continue;
    // The text is just "{" until a member has been written, so a size above 1 means a comma is
    // due. With "type" left out the text still begins {"url" and not {,"url".
    if (text.size() > 1) text += ",";
    text += "\"" + name + "\":" + value;
  }
  return text + "}";
}

TEST(SivracatalogAnswer, DoRequestCarriesTheRequestAndSkipsHeadersThatAreNoText)
{
  // One of the four headers can be used. X-Count and X-Null are not strings; X-Bad is one, but its
  // JSON escapes decode to a real CR LF, which would start a second header line in the request.
  const std::string text =
      "{\"type\":\"do_request\",\"url\":\"https://yt.example/youtubei/v1/player\",\"body\":\"e30\","
      "\"headers\":{\"Content-Type\":\"application/json\",\"X-Count\":5,\"X-Bad\":\"a\\r\\nInjected: 1\","
      "\"X-Null\":null},\"method\":\"POST\",\"post_result_to\":\"http://svc/result/7\"}";
  SivracatalogAnswer answer;
  ASSERT_TRUE(parseSivracatalogAnswer(text, answer));
  EXPECT_EQ(answer.type, eAnswerDoRequest);
  EXPECT_EQ(answer.request.url, "https://yt.example/youtubei/v1/player");
  EXPECT_EQ(answer.request.body, "e30");
  EXPECT_EQ(answer.request.method, "POST");
  EXPECT_EQ(answer.post_result_to, "http://svc/result/7");
  EXPECT_EQ(answer.request.headers, (std::map<std::string, std::string>{{"Content-Type", "application/json"}}));
  // The lines have to drop the same three entries as the map, so that both views of the headers
  // agree.
  EXPECT_EQ(answer.request.headerLines, std::vector<std::string>{"Content-Type: application/json"});
}

TEST(SivracatalogAnswer, DoRequestWithoutAnyOfItsMembersIsRefused)
{
  SivracatalogAnswer answer;
  // The complete text has to pass first, otherwise the refusals below could come from a mistake in
  // the helper's JSON instead of the missing member.
  ASSERT_TRUE(parseSivracatalogAnswer(doRequestWithout(""), answer));
  for (const char* member : {"type", "url", "body", "headers", "method", "post_result_to"}) {
    SCOPED_TRACE(member);
    EXPECT_FALSE(parseSivracatalogAnswer(doRequestWithout(member), answer));
  }
  // A member of the wrong kind counts as missing.
  EXPECT_FALSE(parseSivracatalogAnswer("{\"type\":\"do_request\",\"url\":\"u\",\"body\":\"\",\"headers\":[],"
                                       "\"method\":\"GET\",\"post_result_to\":\"p\"}",
                                       answer));
}

TEST(SivracatalogAnswer, PlayAudioReadsEntriesInOrderUntilOneIsIncomplete)
{
  Entry first = entry("251");
  first.headers = {{"user-agent", "LowerCaseAgent"}, {"Accept", "*/*"}};
  first.asr = 48000;
  first.filesize = 123456;
  first.tbr = 135.75;
  // The third of four entries has the gap and the fourth is complete again. Two formats therefore
  // mean that reading stopped at the gap; skipping over it would give three.
  Entry incomplete = entry("140");
  incomplete.omitContainer = true;
  SivracatalogAnswer answer;
  ASSERT_TRUE(parseSivracatalogAnswer(cFakeCatalogService::playAudioJson({first, entry("140-0"), incomplete,
                                                                          entry("140")}),
                                      answer));
  EXPECT_EQ(answer.type, eAnswerPlayAudio);
  ASSERT_EQ(answer.formats.size(), 2u);
  const YoutubeAudioFormat& format = answer.formats[0];
  EXPECT_EQ(format.format_id, "251");
  EXPECT_EQ(format.asr, 48000);
  EXPECT_EQ(format.filesize, 123456);
  EXPECT_DOUBLE_EQ(format.tbr, 135.75);
  EXPECT_EQ(format.url, "https://media.example/251");
  // This and the next five values, apart from the user agent, are defaults of the fixture's
  // AudioEntry, so changing them there changes what is expected here.
  EXPECT_EQ(format.ext, "m4a");
  EXPECT_EQ(format.acodec, "mp4a.40.2");
  EXPECT_EQ(format.container, "m4a_dash");
  EXPECT_EQ(format.protocol, "https");
  EXPECT_EQ(format.format, "audio only");
  EXPECT_EQ(format.format_note, "medium");
  EXPECT_EQ(format.userAgent, "LowerCaseAgent");
  // The lines keep the order in which the entry lists its headers. Walking the std::map would put
  // Accept first, because "A" sorts before "u".
  EXPECT_EQ(format.headerLines, (std::vector<std::string>{"user-agent: LowerCaseAgent", "Accept: */*"}));
  EXPECT_EQ(answer.formats[1].format_id, "140-0");
}

TEST(SivracatalogAnswer, PlayAudioWithoutUsableEntriesIsRefused)
{
  Entry incomplete = entry("140");
  incomplete.omitContainer = true;
  SivracatalogAnswer answer;
  // The gap is in the first entry here, so nothing was read before it. That turns the same early
  // end into a refusal, where the test above still succeeds with two formats.
  EXPECT_FALSE(parseSivracatalogAnswer(cFakeCatalogService::playAudioJson({incomplete, entry("140")}), answer));
  // Three more lists without an entry: an empty one, an object in place of the array, and elements
  // that are not objects.
  EXPECT_FALSE(parseSivracatalogAnswer("{\"type\":\"play_audio\",\"urls\":[]}", answer));
  EXPECT_FALSE(parseSivracatalogAnswer("{\"type\":\"play_audio\",\"urls\":{}}", answer));
  EXPECT_FALSE(parseSivracatalogAnswer("{\"type\":\"play_audio\",\"urls\":[1,2]}", answer));
  // Numbers beyond 32 bits are held, not wrapped.
  ASSERT_TRUE(parseSivracatalogAnswer(
      "{\"type\":\"play_audio\",\"urls\":[{\"format_note\":\"\",\"asr\":1e20,\"filesize\":-1e20,\"tbr\":1,"
      "\"format_id\":\"140\",\"url\":\"u\",\"ext\":\"\",\"acodec\":\"\",\"container\":\"\",\"protocol\":\"\","
      "\"format\":\"\",\"http_headers\":{}}]}",
      answer));
  // 1e20 lies far beyond the int range of about 2.1e9, and converting such a double directly to
  // int is undefined in C++, so the nearest limit is expected. The empty strings in this entry
  // also show that a member may be empty as long as it is present.
  EXPECT_EQ(answer.formats[0].asr, INT32_MAX);
  EXPECT_EQ(answer.formats[0].filesize, INT32_MIN);
}

TEST(SivracatalogAnswer, TextThatIsNotAnAnswerIsRefusedAndTheAnswerReset)
{
  SivracatalogAnswer answer;
  // Fills the answer first, since a fresh one already has no type and no formats and would pass
  // the checks below untouched.
  ASSERT_TRUE(parseSivracatalogAnswer(cFakeCatalogService::playAudioJson({entry("140")}), answer));
  const std::string broken = "{\"type\":\"play_audio\", oops}";
  EXPECT_FALSE(parseSivracatalogAnswer(broken, answer));
  EXPECT_EQ(answer.type, eAnswerNone);
  EXPECT_TRUE(answer.formats.empty());
  // The parser's text from where it stopped.
  ASSERT_FALSE(answer.errorText.empty());
  // The tail "oops}" has five characters, so the parser may stop at its first letter or later, but
  // not before it.
  EXPECT_LE(answer.errorText.size(), 5u);
  EXPECT_EQ(broken.substr(broken.size() - answer.errorText.size()), answer.errorText);
  // The first two are not JSON at all. The other four are, but bring an array, an unknown type, a
  // type that is a number, and no type.
  for (const char* text : {"", "<html>502 Bad Gateway</html>", "[]", "{\"type\":\"play\"}", "{\"type\":1}",
                           "{\"urls\":[]}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseSivracatalogAnswer(text, answer));
  }
}

TEST(SivracatalogAnswer, HeadersGoBackAsFormattedJsonInNameOrder)
{
  // The names are given out of order; std::map sorts them by byte value, which puts the capital
  // "A" before "b". The values cover a quote that needs escaping and an empty text, which must
  // survive the way back.
  const std::string text = headersToJson({{"b-second", "2"}, {"A-First", "1 \"quoted\""}, {"c", ""}});
  EXPECT_EQ(text, "{\n\t\"A-First\":\t\"1 \\\"quoted\\\"\",\n\t\"b-second\":\t\"2\",\n\t\"c\":\t\"\"\n}");
  cJSON* parsed = cJSON_Parse(text.c_str());
  ASSERT_NE(parsed, nullptr);
  std::map<std::string, std::string> back;
  std::vector<std::string> lines;
  EXPECT_TRUE(jsonHeadersToMap(parsed, back, lines));
  // The map holds its own strings, so the tree can be freed before the comparison.
  cJSON_Delete(parsed);
  EXPECT_EQ(back, (std::map<std::string, std::string>{{"A-First", "1 \"quoted\""}, {"b-second", "2"}, {"c", ""}}));
  EXPECT_EQ(headersToJson({}), "{\n}");
}

TEST(AudioFormat, OnlyTheFirstAacVariantIsPlayable)
{
  // After "140" comes either nothing, "-0", or "-0-" with more text for a playable format. Any
  // other "140-" text is refused, even with nothing behind the dash, while "1400" shares the
  // digits but not the dash and counts as another format.
  const std::vector<std::pair<std::string, eAudioFormatChoice>> cases = {
      {"140", eFormatPlayable},    {"140-0", eFormatPlayable},   {"140-0-drc", eFormatPlayable},
      {"140-1", eFormatRefused140}, {"140-x", eFormatRefused140}, {"140-", eFormatRefused140},
      {"1400", eFormatOther},      {"251", eFormatOther},        {"", eFormatOther},
  };
  for (const auto& [id, choice] : cases) EXPECT_EQ(audioFormatChoice(id), choice) << id;
}

TEST(AudioFormat, DescriptionAndFileName)
{
  YoutubeAudioFormat format;
  format.acodec = "mp4a.40.2";
  format.asr = 44100;
  format.format_id = "140";
  format.filesize = 3456789;
  format.tbr = 129.478;
  // The rate 129.478 is rounded to two decimals in the description, while the file name takes the
  // whole number 129.
  EXPECT_EQ(describeAudioFormat(format), "codec mp4a.40.2 44100, format_id 140 size 3456789 tbr 129.48");
  EXPECT_EQ(formatYoutubeAudioFileName("Song", format), "Song-44100-140-129.mp4a.40.2");
  // The title's separators and the service's texts cannot lead out of the folder.
  format.format_id = "../../x";
  format.acodec = "a/b";
  const std::string name = formatYoutubeAudioFileName("\xCF\xE5\xF1\xED\xFF/1: 2", format);
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(name.find('\\'), std::string::npos) << name;
  // The title is in a single-byte Cyrillic code page, so bytes above 0x7F are letters and must
  // pass the filter unchanged. Searching backwards from position 0 asks whether the name starts
  // with them.
  EXPECT_EQ(name.rfind("\xCF\xE5\xF1\xED\xFF", 0), 0u) << name;
  std::wstring wide;
  format.format_id = "140";
  format.acodec = "opus";
  makeYoutubeAudioFileName(wide, "\xCF\xE5\xF1\xED\xFF", format);
  // Each of the five title bytes becomes one wide character, CF for example U+041F.
  EXPECT_EQ(wide, L"\u041F\u0435\u0441\u043D\u044F-44100-140-129.opus");
  // A long title is cut so the whole name stays within the limit.
  EXPECT_LT(formatYoutubeAudioFileName(std::string(600, 'a'), format).size(), 300u);
}

TEST(AudioFormat, DiagnosticsHideCookieAndAuthorizationValues)
{
  YoutubeAudioFormat format;
  format.format_id = "140";
  format.acodec = "mp4a.40.2";
  // The link's signature, the cookie and the bearer value all contain the same word, so one search
  // below covers the three.
  format.url = "https://media.example/a?itag=140&sig=secret-signature";
  format.http_headers = {{"Cookie", "SID=secret-sid"}, {"Authorization", "Bearer secret-bearer"},
                         {"User-Agent", "Agent"}};
  const std::string text = youtubeLinkDiagnostics(format);
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_NE(text.find("Header: User-Agent: Agent\r\n"), std::string::npos) << text;
  // The link stays recognisable: its address and the parameter name "sig=" remain, and just the
  // value is gone.
  EXPECT_NE(text.find(describeAudioFormat(format) + "\r\nhttps://media.example/a?itag=140&sig="), std::string::npos)
      << text;
}

}  // namespace
