/*
 * Reads a small subset of HTML into paragraphs of styled runs. Reader walks the input once: tags
 * change a stack of styles or end the paragraph, and the text between them goes piece by piece
 * into the open paragraph with the style on top. White space is held back as a flag until the next
 * piece arrives, so it can be dropped at a line's start or end. Tags it does not know are skipped
 * and their text is kept.
 */
#include "wizard/win32/rich_text.h"

#include <cctype>
#include <cstdlib>

namespace vq::wingui {

namespace {

// Zero or empty means not set. A nested style starts as a copy of the one around it, so closing a
// tag just pops.
struct Style {
  bool bold = false;
  unsigned colour = 0;
  int pointSize = 0;
  std::string link;
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The value of attribute `name` in a tag's text (quoted with " or ').
std::string Attribute(std::string_view tag, std::string_view name) {
  // The name is searched in lower case, but the value is cut from the original tag, so addresses
  // keep their case. Both have the same length, so positions agree.
  const std::string lower = Lower(tag);
  std::size_t at = lower.find(std::string(name) + "=");
  if (at == std::string::npos) return {};
  at += name.size() + 1;
  if (at >= tag.size()) return {};
  const char quote = tag[at];
  if (quote != '"' && quote != '\'') return {};
  const std::size_t end = tag.find(quote, at + 1);
  return std::string(
      tag.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
}

// Applies "color: #rrggbb; font-weight: bold; font-size: 11pt" to `style`.
void ApplyCss(const std::string& css, Style& style) {
  const std::string lower = Lower(css);
  if (lower.find("font-weight: bold") != std::string::npos ||
      lower.find("font-weight:bold") != std::string::npos)
    style.bold = true;
  const std::size_t colour = lower.find("color:");
  if (colour != std::string::npos) {
    // strtoul stops at the first character that is no hex digit: "#cc0000;" gives 0xCC0000.
    const std::size_t hash = lower.find('#', colour);
    if (hash != std::string::npos)
      style.colour = static_cast<unsigned>(std::strtoul(lower.c_str() + hash + 1, nullptr, 16));
  }
  const std::size_t size = lower.find("font-size:");
  // 10 is the length of "font-size:"; atoi skips the space and stops at the unit, so " 11pt" gives
  // 11.
  if (size != std::string::npos) style.pointSize = std::atoi(lower.c_str() + size + 10);
}

std::string Entity(std::string_view name) {
  if (name == "amp") return "&";
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "quot") return "\"";
  if (name == "nbsp") return "\xC2\xA0";
  if (name == "mdash") return "\xE2\x80\x94";
  if (name == "ndash") return "\xE2\x80\x93";
  // Unknown names come back as they were written, so no text is lost.
  return "&" + std::string(name) + ";";
}

class Reader {
 public:
  RichText Read(std::string_view html);

 private:
  void Tag(std::string_view tag);
  void Text(std::string_view text);
  void Append(const std::string& text);
  void EndParagraph();

  RichText out_;
  // The bottom entry is not popped, so back() is valid even after surplus closing tags.
  std::vector<Style> styles_{Style{}};
  RichParagraph current_;
  bool inList_ = false;
  bool spacePending_ = false;
};

RichText Reader::Read(std::string_view html) {
  std::size_t at = 0;
  while (at < html.size()) {
    if (html[at] == '<') {
      const std::size_t end = html.find('>', at);
      // A tag without its end stops the reading; what came before is kept.
      if (end == std::string_view::npos) break;
      Tag(html.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      const std::size_t end = html.find('<', at);
      Text(html.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      at = end == std::string_view::npos ? html.size() : end;
    }
  }
  EndParagraph();
  return out_;
}

void Reader::Tag(std::string_view tag) {
  const bool closing = !tag.empty() && tag[0] == '/';
  std::string name =
      Lower(tag.substr(closing ? 1 : 0, tag.find_first_of(" \t\r\n/", closing ? 1 : 0) - (closing ? 1 : 0)));
  // An opening tag also ends the paragraph before it. It pushes a style that the closing tag pops,
  // so the texts need both.
  if (name == "p" || name == "li") {
    EndParagraph();
    if (closing) {
      if (styles_.size() > 1) styles_.pop_back();
      return;
    }
    current_.bullet = name == "li" && inList_;
    Style style = styles_.back();
    ApplyCss(Attribute(tag, "style"), style);
    styles_.push_back(style);
  } else if (name == "ul") {
    EndParagraph();
    inList_ = !closing;
  } else if (name == "br") {
    Append("\n");
    spacePending_ = false;
  } else if (name == "b" || name == "strong" || name == "span" || name == "a") {
    if (closing) {
      if (styles_.size() > 1) styles_.pop_back();
      return;
    }
    Style style = styles_.back();
    if (name == "b" || name == "strong") style.bold = true;
    if (name == "span") ApplyCss(Attribute(tag, "style"), style);
    if (name == "a") style.link = Attribute(tag, "href");
    styles_.push_back(style);
  } else if (name == "body" && !closing) {
    Style style;
    ApplyCss(Attribute(tag, "style"), style);
    if (style.pointSize > 0) out_.basePointSize = style.pointSize;
  }
}

// Runs of white space read as one space; none at a paragraph's start.
void Reader::Text(std::string_view text) {
  std::string word;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) Append(word), word.clear();
      spacePending_ = true;
    } else if (c == '&') {
      const std::size_t end = text.find(';', i);
      if (!word.empty()) Append(word), word.clear();
      Append(end == std::string_view::npos ? "&" : Entity(text.substr(i + 1, end - i - 1)));
      if (end != std::string_view::npos) i = end;
    } else {
      word += c;
    }
  }
  if (!word.empty()) Append(word);
}

// Extends the last run when all four style values agree, else starts a new one: the pieces "a",
// "&" and "b" in one style end as a single run. A held space before a line break is dropped.
void Reader::Append(const std::string& text) {
  const Style& style = styles_.back();
  const bool atStart = current_.runs.empty() || current_.runs.back().text.ends_with("\n");
  // A space between two runs stays with the first, so a link starts at its own text.
  if (spacePending_ && !atStart && text != "\n") current_.runs.back().text += ' ';
  spacePending_ = false;
  const std::string& piece = text;
  if (!current_.runs.empty()) {
    TextRun& last = current_.runs.back();
    if (last.bold == style.bold && last.colour == style.colour && last.pointSize == style.pointSize &&
        last.link == style.link) {
      last.text += piece;
      return;
    }
  }
  current_.runs.push_back({piece, style.bold, style.colour, style.pointSize, style.link});
}

void Reader::EndParagraph() {
  spacePending_ = false;
  // A run left empty by this goes too, so the one before it is checked as well. A paragraph
  // without runs is not passed on.
  while (!current_.runs.empty() && current_.runs.back().text.ends_with("\n")) {
    current_.runs.back().text.pop_back();
    if (current_.runs.back().text.empty()) current_.runs.pop_back();
  }
  if (!current_.runs.empty()) out_.paragraphs.push_back(std::move(current_));
  // A moved-from paragraph has no defined content, so a new one is put in its place; this also
  // clears the bullet.
  current_ = RichParagraph{};
}

}  // namespace

RichText ParseSimpleHtml(std::string_view html) { return Reader().Read(html); }

}  // namespace vq::wingui
