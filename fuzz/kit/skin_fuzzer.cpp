// libFuzzer target over XML skins with includes. The input holds up to four files cut
// at NUL bytes: the layout "test/skin.xml", "test/a.xml" and "public/b.xml" (which the
// layout may include as "a.xml" and "../public/b.xml") and global.xml (fonts, colours,
// classes). The layout is built as a window's, measured, arranged and painted, and
// "test/a.xml" is filled into a box as a page's fragment.
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/box.h"
#include "kit/kit_fuzz.h"
#include "kit/resources.h"
#include "kit/skin_builder.h"
#include "support/fuzz_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vht::fuzz::StartOffscreenToolkit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vht;
  const std::vector<std::string_view> parts = fuzz::SplitParts(data, size, 4);
  const char* names[] = {"test/skin.xml", "test/a.xml", "public/b.xml", "global.xml"};
  for (size_t i = 0; i < 4; ++i) {
    fuzz::WriteThemeFile(names[i], i < parts.size() ? parts[i] : i == 3 ? fuzz::kDefaultGlobal : "");
  }
  kit::Resources::Instance().Reload();
  kit::SkinBuilder builder("test", nullptr);
  kit::AttributeList windowAttributes;
  if (std::unique_ptr<kit::Control> root = builder.BuildFile("test/skin.xml", &windowAttributes)) {
    root->EstimateSize(QSize(400, 300));
    root->Arrange(QRect(0, 0, 400, 300));
    static QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    root->Paint(painter);
  }
  kit::Box page;
  builder.FillFile("test/a.xml", &page);
  return 0;
}
