/*
 * Builds JSON text piece by piece: JsonString quotes and escapes one string, and JsonBuilder joins
 * members and array elements. The typed adders turn their value into JSON and pass it to Raw or
 * AddRaw, which append it to text_ after Separate has placed a comma where one is needed.
 */
#include "json_line.h"

#include <cstdio>

namespace vq::standin {

namespace {

// Length of the valid UTF-8 sequence at text[i], 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  // The top bits of the first byte give the length: 110 means 2 bytes, 1110 means 3 and 11110
  // means 4. A continuation byte cannot start a sequence and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return 0;
  return n;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8Length(text, i);
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x80) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

void JsonBuilder::Separate() {
  // Up to one character counts as nothing added yet, so the first item gets no comma.
  if (text_.size() > 1) text_ += ',';
}

JsonBuilder& JsonBuilder::Text(std::string_view key, std::string_view value) {
  return Raw(key, JsonString(value));
}

JsonBuilder& JsonBuilder::Number(std::string_view key, long long value) {
  return Raw(key, std::to_string(value));
}

JsonBuilder& JsonBuilder::Bool(std::string_view key, bool value) {
  return Raw(key, value ? "true" : "false");
}

// The value goes in unescaped, so it must already be complete JSON; only the key is quoted here.
JsonBuilder& JsonBuilder::Raw(std::string_view key, std::string_view json) {
  Separate();
  text_ += JsonString(key);
  text_ += ':';
  text_ += json;
  return *this;
}

JsonBuilder& JsonBuilder::AddText(std::string_view value) { return AddRaw(JsonString(value)); }

JsonBuilder& JsonBuilder::AddRaw(std::string_view json) {
  Separate();
  text_ += json;
  return *this;
}

}  // namespace vq::standin
