// The fake catalogue service with its test CA, as the program trusts it through
// VOCAMOR_CA_FILE, and the stored home network shown by the simulated Wi-Fi module: what a
// test needs for the program to reach the catalogue.
#pragma once

#include "tests/e2e/cVocamorProcess.h"

#include "testsupport/cFakeCatalogService.h"
#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

struct sCatalogue {
  explicit sCatalogue(cVocamorProcess& vocamor)
      : ca(vocamor.root.makeDir("/ca")),
        secure(ca.certFile(), ca.keyFile()),
        service(secure, plain)
  {
  }
  cFakeHttpCa ca;
  cFakeHttpServer secure;
  cFakeHttpServer plain;
  cFakeCatalogService service;
};

// The simulated module shows "HomeNet" (see stored_network.h), so a stored network is in reach.
inline void showWifi(cVocamorProcess& vocamor)
{
  ASSERT_EQ(vocamor.control.command("wifi show HomeNet auth=wpa2 key=HomeKey42x rssi=-50"), "OK shown HomeNet");
}
