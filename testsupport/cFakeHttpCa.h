// A certificate authority for tests of HTTPS clients, made with the openssl tool at test time:
// its certificate (to hand to the client as trusted) and a server certificate and key for
// 127.0.0.1, localhost and any further host names asked for, signed by it. Two instances are
// two unrelated authorities.
#pragma once

#include <string>
#include <vector>

class cFakeHttpCa {
public:
  // Makes the authority and the server certificate in the existing host folder `folder`.
  // `hosts` are further DNS names of the server certificate ("api.example.localhost": libcurl
  // takes every "*.localhost" name for the loopback address).
  explicit cFakeHttpCa(const std::string& folder, const std::vector<std::string>& hosts = {});

  // Whether every file was made.
  bool ok() const { return m_ok; }
  // PEM file of the authority's certificate.
  const std::string& caFile() const { return m_caFile; }
  // PEM files of the server's certificate and private key.
  const std::string& certFile() const { return m_certFile; }
  const std::string& keyFile() const { return m_keyFile; }

private:
  std::string m_caFile;
  std::string m_certFile;
  std::string m_keyFile;
  bool m_ok = false;
};
