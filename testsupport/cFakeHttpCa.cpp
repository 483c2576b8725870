/*
 * Runs the openssl tool three times to make a self-signed authority, a server key with its signing
 * request, and the server certificate signed by that authority. All of it happens in the
 * constructor, which leaves the files in the folder and records whether every step succeeded.
 */
#include "testsupport/cFakeHttpCa.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool run(const std::string& command)
{
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Keeps spaces and "$" from the shell; the path itself must contain no single quote.
std::string singleQuoted(const std::string& path)
{
  return "'" + path + "'";
}

}  // namespace

cFakeHttpCa::cFakeHttpCa(const std::string& folder, const std::vector<std::string>& hosts)
    : m_caFile(folder + "/ca.pem"), m_certFile(folder + "/server.pem"), m_keyFile(folder + "/server.key")
{
  const std::string caKey = folder + "/ca.key";
  const std::string request = folder + "/server.csr";
  const std::string extensions = folder + "/server.ext";
  std::string names = "IP:127.0.0.1,DNS:localhost";
  for (const std::string& host : hosts) names += ",DNS:" + host;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(extensions) << "subjectAltName=" << names << "\n"
                               "basicConstraints=CA:FALSE\n"
                               "keyUsage=digitalSignature,keyEncipherment\n"
                               "extendedKeyUsage=serverAuth\n";
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // Each command needs the files of the one before, so the first failure skips the rest.
  m_ok = run("openssl req -x509" + key + " -days 2 -subj '/CN=Vocamor test authority' -keyout " + singleQuoted(caKey) +
             " -out " + singleQuoted(m_caFile)) &&
         run("openssl req" + key + " -subj '/CN=127.0.0.1' -keyout " + singleQuoted(m_keyFile) + " -out " +
             singleQuoted(request)) &&
         run("openssl x509 -req -days 2 -in " + singleQuoted(request) + " -CA " + singleQuoted(m_caFile) + " -CAkey " +
             singleQuoted(caKey) + " -CAcreateserial -extfile " + singleQuoted(extensions) + " -out " + singleQuoted(m_certFile));
}
