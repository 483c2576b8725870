// The catalogue's YouTube search answer as found in the wild: complete and incomplete videos,
// empty elements, other elements around them, and answers that are no XML at all.
#include "online/youtube/youtube_search_answer.h"

#include "testsupport/cFakeYoutubeServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Joins title, id and sign with "|" and ends each result with ";", so one string comparison checks
// values, number and order together. No results give the empty string, which the rows for unusable
// answers expect.
std::string fields(const std::vector<YoutubeSearchResult>& results)
{
  std::string text;
  for (const YoutubeSearchResult& r : results) text += r.title + "|" + r.videoId + "|" + r.dSign + ";";
  return text;
}

TEST(YoutubeSearchAnswer, CompleteVideosInAnswerOrder)
{
  using Video = cFakeYoutubeServer::Video;
  // Each of these three sets the flag at the position of its empty string and is absent from the
  // expected text. An element that is present but empty keeps its video, as the row expecting
  // "|id|;" shows.
  Video noSign{"Без подписи", "id2", "", false, false, true};
  Video noTitle{"", "id3", "s3", true, false, false};
  Video noId{"Без id", "", "s4", false, true, false};
  // In the row with repeated elements the title's children are the text A, the element b and the
  // text B, so only A is taken. In the entity row the title holds a reference instead of text, so
  // the video stays with an empty title.
  const struct {
    const char* name;
    std::string xml;
    std::string expected;
  } cases[] = {
      {"complete and incomplete",
       cFakeYoutubeServer::searchXml({{"Первое & видео", "id1", "s1"}, noSign, noTitle, noId, {"Пятое", "id5", "s5"}}),
       "Первое & видео|id1|s1;Пятое|id5|s5;"},
      {"empty elements give empty values",
       "<r><video><title/><videoId>id</videoId><d_sign></d_sign></video></r>", "|id|;"},
      {"the first of repeated elements, its first text",
       "<r><video><title>A<b>x</b>B</title><title>C</title><videoId>i</videoId><d_sign>s</d_sign></video></r>",
       "A|i|s;"},
      {"other elements and nested videos are not videos",
       "<r><info/><video><title>T</title><videoId>i</videoId><d_sign>s</d_sign></video>"
       "<group><video><title>N</title><videoId>n</videoId><d_sign>n</d_sign></video></group></r>",
       "T|i|s;"},
      {"namespaced elements do not match", "<r xmlns='urn:x'><video><title>T</title><videoId>i</videoId>"
                                           "<d_sign>s</d_sign></video></r>",
       ""},
      {"not XML", "<html><body>Service unavailable", ""},
      {"plain text", "Too many requests", ""},
      {"empty", "", ""},
      {"external entity not fetched",
       "<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><r><video><title>&e;</title><videoId>i</videoId>"
       "<d_sign>s</d_sign></video></r>",
       "|i|s;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fields(parseYoutubeSearchAnswer(c.xml)), c.expected);
  }
}

}  // namespace
