/*
 * Checks the JSON text helpers against exact output, so member order, separators and escapes are
 * fixed byte for byte.
 */
#include "json_line.h"

#include <gtest/gtest.h>

namespace vq::standin {
namespace {

TEST(StandinJson, StringsAreEscapedAndStrayBytesKeptValid) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\r\t", "\"\\n\\r\\t\""}, {std::string("\x01", 1), "\"\\u0001\""},
      {"dłużne", "\"dłużne\""},    {"\xB3x", "\"\\u00b3x\""},  // a code-page byte that is not UTF-8
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(JsonString(in), out);
}

TEST(StandinJson, BuilderNestsInOrder) {
  // Done gives finished JSON text, so it goes in through Raw; Text would put quotes around the
  // whole array.
  const std::string inner = JsonBuilder::Array().AddText("x").AddRaw("1").Done();
  EXPECT_EQ(JsonBuilder::Object().Text("a", "b").Number("n", -3).Bool("t", true).Raw("l", inner).Done(),
            "{\"a\":\"b\",\"n\":-3,\"t\":true,\"l\":[\"x\",1]}");
  EXPECT_EQ(JsonBuilder::Object().Done(), "{}");
}

}  // namespace
}  // namespace vq::standin
