// The text source's layout from any "Text" value with Debian's DejaVu fonts:
// the first byte picks the style, the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FontCatalog.h"
#include "TextLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zorp::text::FontCatalog* catalog =
      zorp::text::buildFontCatalogFrom({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"});
  static zorp::text::TextLayout layout;
  layout.setCatalog(catalog);
  if (size == 0) return 0;
  const std::uint8_t s = data[0];
  const zorp::text::TextStyle style{int(s & 1), (s & 2) ? 900 : 400, (s & 4) != 0, (s & 8) != 0};
  const zorp::text::ParagraphStyle para{int((s >> 4) & 3), (s & 64) ? -0.3f : 0.2f, 1.2f};
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1 > 4096 ? 4096 : size - 1);
  layout.update(text, style, para);
  for (const auto& p : layout.pages) {
    if (p.firstInstance < 0 || p.firstInstance + p.instanceCount > int(layout.instances.size())) std::abort();
    if (p.firstWordBox + p.wordCount > int(layout.wordBoxes.size())) std::abort();
  }
  return 0;
}
