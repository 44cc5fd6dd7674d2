/*
 * Checks that the proxy port is 8080 unless the whole text is a number; a leading plus is
 * accepted, a leading blank is not.
 */
#include "common/wizard_values.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(ProxySettings, PortFallsBackTo8080UnlessWholeNumber) {
  struct Case {
    const char* text;
    int port;
  } cases[] = {{"", 8080},    {"abc", 8080}, {"3128", 3128}, {"12a", 8080},
               {" 80", 8080}, {"1.5", 8080}, {"+81", 81}};
  for (const auto& c : cases) {
    ProxySettings p;
    p.portText = c.text;
    EXPECT_EQ(p.Port(), c.port) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace vq
