// The catalogue service's protocol: the session token, the article extraction address and the
// link exchange that yields the audio formats of a video page. The service's hosts come from
// the service address table; the paths follow its bases.
#pragma once

#include "internet/catalog/sivracatalog_answer.h"
#include "internet/webclient/web_client.h"

#include <string>
#include <vector>

// The most exchanges of one link retrieval before it gives up.
constexpr unsigned SIVRACATALOG_MAX_EXCHANGES = 20;

// "Vocamor-Ver: " and the client version numbers (the first two with at least three digits).
std::string sivracatalogVersionHeader();

// The token endpoint: the catalogue base and "/get_token/".
std::string sivracatalogTokenUrl();

// The link proxy's first request: its base, "/yt_proxy/get_link/", the token, "/" and the page
// URL in base64url.
std::string sivracatalogLinkUrl(const std::string& token, const std::string& pageUrl);

// The extraction request of a page: the catalogue base, "/extract/?url=" (or "?m_url=" with
// `mobile`), the escaped page URL and the extractor's options.
std::string sivracatalogExtractUrl(const std::string& pageUrl, bool mobile = false);

// Whether the text can be a token: one printable line without blanks.
bool isUsableSivracatalogToken(const std::string& text);

// Asks the service for a token into the context. Only a 200 answer whose body is a usable token
// replaces it; any other outcome keeps the old one and gives false.
bool GetSivracatalogToken(SivracatalogApiContext& context);

// The link exchange for the video page in the context's page URL. True when a playable format
// was chosen (its index in `chosen`); the formats are filled after a play_audio answer either
// way. The context enters and leaves without a handle; a Stop during a request to the service
// leaves its cancelled flag set.
bool SivracatalogDoYoutube(SivracatalogApiContext& context, std::vector<YoutubeAudioFormat>& formats,
                           unsigned& chosen);
