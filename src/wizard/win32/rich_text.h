#pragma once
// The licence and privacy texts are small HTML files (resources/wizard),
// shared with the Qt window. This reads the few elements they use (p, b, br,
// ul/li, span and p with colour, weight and size, a href) into paragraphs of
// styled runs, which a RichEdit shows.
#include <string>
#include <string_view>
#include <vector>

namespace vq::wingui {

struct TextRun {
  std::string text;  // UTF-8; "\n" is a line break inside the paragraph
  bool bold = false;
  unsigned colour = 0;  // 0xRRGGBB; 0 is the text's own colour
  int pointSize = 0;    // 0: the text's base size
  std::string link;     // the address a link opens; empty for plain text
};

struct RichParagraph {
  std::vector<TextRun> runs;
  bool bullet = false;
};

struct RichText {
  int basePointSize = 9;
  std::vector<RichParagraph> paragraphs;
};

RichText ParseSimpleHtml(std::string_view html);

}  // namespace vq::wingui
