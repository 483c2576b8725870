// What the catalogue node tests share: the HTTP helpers' fixture (device root, transcript,
// test CA, catalogue base on 127.0.0.1) with a fake catalogue on a secure and a plain server.
#pragma once

#include "internet/menu/tests/node_test_support.h"

namespace nodes_test {

using node_test::cp1251;
using webhelpers_test::Ids;

class cNodesTest : public node_test::cCatalogNodeTest<webhelpers_test::cWebHelpersTest> {
protected:
  cNodesTest() { known({"LIST_EMPTY", "NO_INET_LIBS"}); }
};

}  // namespace nodes_test
