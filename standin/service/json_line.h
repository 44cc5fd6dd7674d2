#pragma once
// A small JSON writer for the request record: one object per line.
#include <string>
#include <string_view>

namespace vq::standin {

// A JSON string literal. Valid UTF-8 passes through; a stray byte that is not
// UTF-8 becomes "\u00XX" of its value, so every line stays valid JSON.
std::string JsonString(std::string_view text);

// Builds "{...}" or "[...]" by appending members in order.
class JsonBuilder {
 public:
  static JsonBuilder Object() { return JsonBuilder('{', '}'); }
  static JsonBuilder Array() { return JsonBuilder('[', ']'); }

  JsonBuilder& Text(std::string_view key, std::string_view value);
  JsonBuilder& Number(std::string_view key, long long value);
  JsonBuilder& Bool(std::string_view key, bool value);
  JsonBuilder& Raw(std::string_view key, std::string_view json);  // a nested value
  // Array members.
  JsonBuilder& AddText(std::string_view value);
  JsonBuilder& AddRaw(std::string_view json);

  std::string Done() const { return text_ + close_; }

 private:
  JsonBuilder(char open, char close) : text_(1, open), close_(close) {}
  void Separate();
  std::string text_;
  char close_;
};

}  // namespace vq::standin
