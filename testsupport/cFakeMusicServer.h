// The three music sites and the catalogue's music paths for tests: one HTTPS server stands for
// Yandex Music (paged JSON search, the three-step address resolution), Vritme (an HTML search
// page and its audio.php streams) and Mp3Vc (the posted search, the result page); the
// catalogue's server answers the sign ("/music/dym/"), the Mp3Vc site ("/music/vcu/") and the
// Mp3Vc track addresses ("/music/dvc/"). MP3 bodies are made with ffmpeg.
#pragma once

#include "testsupport/cFakeHttpServer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class cFakeMusicServer {
public:
  // A Yandex search result; an empty artist leaves the "artists" array empty.
  struct YandexItem {
    std::string id;
    std::string title;
    std::string artist;
    std::string albumId;
  };
  // A Vritme result block; a missing part leaves its element out.
  struct VritmeItem {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> play;
  };
  // An Mp3Vc result element; a missing part leaves its element or attribute out.
  struct Mp3VcItem {
    std::optional<std::string> artist;  // the <b> heading
    std::optional<std::string> title;   // the <em> heading
    std::optional<std::string> dataMp3;
    std::string duration = "3:00";
  };

  cFakeMusicServer(cFakeHttpServer& site, cFakeHttpServer& catalog);
  ~cFakeMusicServer();
  cFakeMusicServer(const cFakeMusicServer&) = delete;
  cFakeMusicServer& operator=(const cFakeMusicServer&) = delete;

  // The sites' base ("https://127.0.0.1:<port>").
  std::string siteBase() const;

  // One search answer page as the service writes it; `total` and `perPage` go into the pager.
  static std::string yandexAnswer(const std::vector<YandexItem>& items, int total, int perPage);
  // Serves the search: page n holds items [n * perPage, (n + 1) * perPage); the pager reports
  // `total`.
  void yandexSearch(std::vector<YandexItem> items, int perPage, int total);
  // The page numbers the search was asked for, in order, and the last query's "text" (decoded).
  std::vector<int> yandexPagesAsked() const;
  std::string yandexLastText() const;
  // Makes the track resolvable to an MP3 of `body`; the address's path holds `pathPart` (sent
  // as the answer's "path" and so part of the catalogue's "z").
  void yandexTrack(const std::string& id, const std::string& albumId, std::string body,
                   const std::string& pathPart = std::string());
  // The "z" values the catalogue was asked to sign (decoded) and the X-Retpath-Y headers seen.
  std::vector<std::string> signedValues() const;
  std::vector<std::string> retpaths() const;

  // A Vritme search page of the items.
  static std::string vritmePage(const std::vector<VritmeItem>& items);
  // Serves the search page (status 200) and the last "q" asked (decoded).
  void vritmeSearch(std::string page);
  std::string vritmeLastQuery() const;
  // Serves an MP3 at "/audio.php" for the play value; the play values asked (decoded).
  void vritmeTrack(const std::string& play, std::string body);
  std::vector<std::string> vritmePlaysAsked() const;

  // An Mp3Vc result page: "var oid = " and `oidText`, then the items.
  static std::string mp3VcPage(const std::string& oidText, const std::vector<Mp3VcItem>& items);
  // The catalogue's "/music/vcu/" answer (status 200 unless given).
  void mp3VcSite(const std::string& answer, int status = 200);
  // The posted search answers `path`; the page is served at the path's part before "?".
  void mp3VcSearch(const std::string& path, std::string page, int pageStatus = 200);
  // The posted bodies seen.
  std::vector<std::string> mp3VcPosts() const;
  // The catalogue resolves (oid, data-mp3) to an MP3 of `body` on the site.
  void mp3VcTrack(const std::string& oid, const std::string& dataMp3, std::string body);
  // The (oid, eurl) pairs the catalogue was asked for (eurl decoded).
  std::vector<std::pair<std::string, std::string>> mp3VcResolves() const;

  // A short MP3 of a sine tone made with ffmpeg (cached per length); empty when ffmpeg failed.
  static std::string mp3(int seconds);

  // Percent-decoding of a query value ("+" stays "+"), and the value of `key` in a query text.
  static std::string queryValue(const std::string& query, const std::string& key);

private:
  struct sState;
  std::shared_ptr<sState> m_state;
};
