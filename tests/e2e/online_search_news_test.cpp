// The online services in the running program: a spoken YouTube search records the WAV input,
// has it recognised, says the query and lists the fake results; a video of the results plays
// its audio after the catalogue's link conversation; an article is extracted and read aloud.
#include "tests/e2e/captured_tone.h"
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakeRecognitionServer.h"
#include "testsupport/cFakeYoutubeServer.h"
#include "testsupport/run_program.h"
#include "streaming/bassfc/tests/fragmented_m4a.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace internet_steps;

constexpr unsigned kNewsScale = 10;
// The served video is made with this tone and the capture is searched for the same one, so hearing
// it ties the sound at the output to that video.
constexpr int kNewsToneHz = 880;
const char kYoutubeType[] = "application/vnd.quorvane.kvra.youtube_search";
const char kTextType[] = "application/vnd.quorvane.kvra.text";
// Deliberately lower case, unlike the "Погода в Москве" given to espeak-ng: a match in the
// transcript or in the YouTube queries shows the text came from the recognition answer.
const char kQuery[] = "погода в москве";
const char kArticle[] = "Первое предложение статьи о погоде. Второе предложение статьи о погоде.";

class OnlineSearchNewsE2e : public ::testing::Test {
protected:
  // The members are already built when this body runs, so m_capture holds its path. Both settings
  // must be in place before start() launches the program.
  OnlineSearchNewsE2e()
  {
    m_vocamor.setTimeScale(kNewsScale);
    m_vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + m_capture);
  }

  // Prepares the input and all the fake services first and launches the program last, leaving the
  // cursor on the first of the catalogue's 4 items. Its ASSERTs return only from this function, so
  // a test has to call it within ASSERT_NO_FATAL_FAILURE to stop as well.
  void start()
  {
    // The microphone hears a spoken Russian sentence; the fake service "recognises" the query.
    const std::string wav = m_vocamor.root.hostPath("/speech.wav");
    ASSERT_TRUE(runProgram({"espeak-ng", "-v", "ru", "-s", "150", "-w", wav, "Погода в Москве"}));
    m_vocamor.setEnvironment("VOCAMOR_AUDIO_IN", wav);
    m_speech.answerLines(cFakeRecognitionServer::finalAnswer(kQuery));
    setServiceBase(m_vocamor, "SpeechRecognitionBase", m_speech.base());

    const std::string m4a = m_vocamor.root.hostPath("/video.m4a");
    ASSERT_TRUE(makeFragmentedM4a(m4a, 60, 44100, 2, eM4aGlobalIndex, kNewsToneHz));
    const std::vector<uint8_t> audio = readHostFile(m4a);
    // The id "v1" joins the pieces: the audio here, the watch page in scriptLink, the first search
    // result and the audioRequests count must all use it.
    const std::string audioUrl = m_youtube.serveAudio("v1", std::string(audio.begin(), audio.end()));
    cFakeCatalogService& service = m_catalogue.service;
    service.setToken("tok-e2e");
    cFakeYoutubeServer::scriptLink(service, cFakeYoutubeServer::watchPage("youtube.com", "v1"), audioUrl,
                                   audio.size());
    setServiceBase(m_vocamor, "LinkProxyBase", service.linkProxyBase());

    // Three results are served but the tests expect two in the list: "Без подписи", with its empty
    // signature, is left out, so "Погода на неделю" is item 2 of 2.
    const std::string search = m_youtube.serveSearch(
        "/youtube/search", {{"Прогноз погоды", "v1", "sig1"}, {"Без подписи", "v2", "", false, false, true},
                            {"Погода на неделю", "v3", "sig3"}});
    // The page itself holds a single word, so the sentences heard later can only come from the
    // article served for this address.
    m_catalogue.plain.serve("/news/weather.html", "<html><body>Погода</body></html>", "text/html");
    const std::string page = m_catalogue.plain.url("/news/weather.html");
    service.serveArticle(page, kArticle);
    // The one YouTube entry shows up as two items, voice search and text search, which makes the
    // article item 3.
    service.serveOpdsFeed("/opds/", {{
                                         {"YouTube", {}, {{kYoutubeType, search, ""}}},
                                         {"Статья о погоде", {}, {{kTextType, page, ""}}},
                                     }});
    ASSERT_NO_FATAL_FAILURE(startInInternetMode(m_vocamor, m_catalogue));
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_TRUE(says(m_vocamor, "text Голосовой YouTube элемент 1 из 4"));
  }

  cVocamorProcess m_vocamor;
  // Declaration order matters from here on: the path needs m_vocamor's root, m_speech the
  // certificate files of m_catalogue, and m_youtube its plain server.
  const std::string m_capture = m_vocamor.root.hostPath("/capture.wav");
  sCatalogue m_catalogue{m_vocamor};
  cFakeRecognitionServer m_speech{m_catalogue.ca.certFile(), m_catalogue.ca.keyFile()};
  cFakeYoutubeServer m_youtube{m_catalogue.plain};
};

TEST_F(OnlineSearchNewsE2e, AVoiceSearchSaysTheQueryAndItsResultsAndAVideoPlays)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_SAY_SEARCH_TEXT"));
  // The recording's own signals come between.
  ASSERT_TRUE(says(m_vocamor, "MSGID_SEARCH"));
  ASSERT_TRUE(m_vocamor.speaks({std::string("text ") + kQuery}, kLong));
  ASSERT_TRUE(says(m_vocamor, "text Прогноз погоды элемент 1 из 2"));
  const auto uploads = m_speech.uploads();
  // An ASSERT, since uploads[0] is read next.
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].flac) << "the recording went up as FLAC";
  EXPECT_EQ(uploads[0].sampleRate, 16000u);
  EXPECT_EQ(m_youtube.queries(), std::vector<std::string>{kQuery});

  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_TRUE(says(m_vocamor, "text Погода на неделю элемент 2 из 2"));
  // Back to the first result, because "v1" is the only video with audio to serve.
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_TRUE(says(m_vocamor, "text Прогноз погоды элемент 1 из 2"));

  // Play: the link conversation, then the audio is fetched while it plays; Stop keeps it.
  ASSERT_TRUE(m_vocamor.tap("play"));
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  while (m_youtube.audioRequests("v1") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GT(m_youtube.audioRequests("v1"), 0u) << "the video's audio was not fetched";
  // Exactly one: listing the results and stepping between them must not ask for a link, only Play
  // does.
  EXPECT_EQ(m_catalogue.service.linkRequests(), 1u);
  // The request count proves only that a fetch began; the tone in the capture proves the audio was
  // decoded and played.
  EXPECT_TRUE(cCapturedTone(m_capture).heard(kNewsToneHz, 1.0)) << "the video's tone did not reach the audio output";
  ASSERT_TRUE(m_vocamor.tap("stop"));
    ASSERT_TRUE(m_vocamor.speaks({"MSGID_STOP"}, kLong));
}

TEST_F(OnlineSearchNewsE2e, AnArticleIsReadAloud)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_TRUE(says(m_vocamor, "text Текстовый YouTube элемент 2 из 4"));
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_TRUE(says(m_vocamor, "text Статья о погоде элемент 3 из 4"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "Первое предложение статьи о погоде"));
  ASSERT_TRUE(says(m_vocamor, "Второе предложение статьи о погоде"));
  // No key was pressed: the reading stops by itself after the second sentence.
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
}

}  // namespace
