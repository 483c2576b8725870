/*
 * Applies the settings shared by HTTP transfers to a curl handle: certificate checks, permitted
 * protocols, a redirect limit and the proxy from the network hooks.
 */
#include "sound/bassio/curl_safe.h"

#include "sound/bassio/bass_net_hooks.h"

#include <cstdlib>
#include <string>

void curl_set_safe_options(CURL* transfer)
{
  curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 also requires the certificate to match the host name.
  curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(transfer, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(transfer, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // libcurl follows redirects without end by default: a looping address would never fail.
  curl_easy_setopt(transfer, CURLOPT_MAXREDIRS, kCurlMaxRedirects);
  curl_easy_setopt(transfer, CURLOPT_NOSIGNAL, 1L);
  // An empty variable counts as unset.
  if (const char* caFile = getenv(HTTP_CA_FILE_ENV); caFile && *caFile) {
    curl_easy_setopt(transfer, CURLOPT_CAINFO, caFile);
  }
  if (const auto proxy = bass_net_hooks().get().proxy) {
    const std::string host = proxy();
    // libcurl copies the string, so the local may go.
    if (!host.empty()) curl_easy_setopt(transfer, CURLOPT_PROXY, host.c_str());
  }
}
