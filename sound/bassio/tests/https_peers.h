// Two HTTPS servers on 127.0.0.1 for the tests of peer verification: `good` holds a certificate
// of the authority that the client is to trust (`trusted`), `bad` one of an authority it does
// not know.
#pragma once

#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"

struct sHttpsPeers {
  explicit sHttpsPeers(const cTempDeviceRoot& root)
      : trusted(root.makeDir("/Internal Card/ca-trusted")),
        unknown(root.makeDir("/Internal Card/ca-unknown")),
        good(trusted.certFile(), trusted.keyFile()),
        bad(unknown.certFile(), unknown.keyFile())
  {
  }

  bool ok() const { return trusted.ok() && unknown.ok() && good.running() && bad.running(); }

  const cFakeHttpCa trusted;
  const cFakeHttpCa unknown;
  cFakeHttpServer good;
  cFakeHttpServer bad;
};
