/*
 * Builds the contact sheets: for each language it makes that language current, renders every scene
 * of SheetScenes into a tile, lays the tiles out in rows under a title band and saves the sheet.
 * It then shrinks all the sheets into one overview grid. Arrange fixes the tile positions in
 * layout pixels before ComposeSheet paints them. The caller's startLanguage must run before a
 * language's windows are built, because the previews read the texts of the current language.
 */
#include "tools/skinpreview/contact_sheet.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "base/file_util.h"
#include "tools/skinpreview/preview_windows.h"

namespace vht::skinpreview {
namespace {

constexpr int kGap = 28;
constexpr int kCaption = 30;
// 2 × 1340 + 3 × 28 = 2764: room for two tiles 1340 wide, with a gap on each side and one between
// them.
constexpr int kRowWidth = 2 * 1340 + 3 * kGap;
const QColor kSheetGround(0x3A, 0x3D, 0x42);

// The windows of a sheet, in reading order.
const std::vector<Scene>& SheetScenes() {
  static const std::vector<Scene> scenes = {
      {"main/skin.xml", "none"},       {"main/skin.xml", "setup"},      {"main/skin.xml", "download"},
      {"main/skin.xml", "check"},      {"setting/skin.xml", "general"}, {"setting/skin.xml", "version"},
      {"setup/skin.xml", ""},          {"predlc/skin.xml", ""},         {"predlc/popup_skin.xml", ""},
      {"msgbox/skin.xml", ""},         {"optionsbox/skin.xml", ""}};
  return scenes;
}

// A tile with its top-left corner in layout pixels, measured without the title band.
struct PlacedTile {
  SheetTile tile;
  QPoint at;
};

// Places the tiles in rows no wider than kRowWidth; returns the sheet's size.
QSize Arrange(std::vector<PlacedTile>& tiles) {
  int x = kGap, y = kGap, rowHeight = 0;
  for (PlacedTile& placed : tiles) {
    const SheetTile& tile = placed.tile;
    const QSize size = tile.image.size() / tile.image.devicePixelRatio();
    // The x > kGap test keeps the first tile of a row on that row even when it is wider than
    // kRowWidth, so no row is left empty. With tiles 1340 wide, the first sits at x 28 and the
    // second at 1396, where 1396 + 1340 + 28 = 2764 still fits; the third wraps.
    if (x > kGap && x + size.width() + kGap > kRowWidth) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    placed.at = QPoint(x, y);
    x += size.width() + kGap;
    // The row height counts the caption strip above each picture.
    rowHeight = std::max(rowHeight, size.height() + kCaption);
  }
  return QSize(kRowWidth, y + rowHeight + kGap);
}

}  // namespace

QImage ComposeSheet(std::vector<SheetTile> sheetTiles, const QString& title, qreal scale) {
  std::vector<PlacedTile> tiles;
  for (SheetTile& tile : sheetTiles) tiles.push_back({std::move(tile), {}});
  // The top 56 layout pixels hold the title, and every tile is shifted down by the same amount
  // below.
  const QSize size = Arrange(tiles) + QSize(0, 56);
  QImage sheet(size * scale, QImage::Format_ARGB32_Premultiplied);
  // The image holds size × scale device pixels, but with this ratio the painter works in layout
  // pixels, which matches the tiles' device-independent sizes used by Arrange.
  sheet.setDevicePixelRatio(scale);
  sheet.fill(kSheetGround);
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  QFont font = painter.font();
  font.setPixelSize(28);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(kGap, 12, size.width(), 40), Qt::AlignLeft | Qt::AlignVCenter, title);
  font.setPixelSize(16);
  font.setBold(false);
  painter.setFont(font);
  for (const PlacedTile& placed : tiles) {
    const QPoint at = placed.at + QPoint(0, 56);
    // The caption fills a 24-pixel strip at the tile's top; the picture starts under the full
    // 30-pixel caption height.
    painter.drawText(QRect(at, QSize(900, kCaption - 6)), Qt::AlignLeft | Qt::AlignVCenter, placed.tile.caption);
    painter.drawImage(at + QPoint(0, kCaption), placed.tile.image);
  }
  return sheet;
}

bool SaveImage(const QImage& image, const std::string& path) {
  if (image.save(QString::fromStdString(path))) {
    std::printf("%s\n", path.c_str());
    return true;
  }
  std::fprintf(stderr, "skinpreview: cannot write %s\n", path.c_str());
  return false;
}

namespace {

// The per-language sheets side by side at a third of their size.
QImage Overview(const std::vector<std::pair<std::string, QImage>>& sheets) {
  constexpr int kColumns = 3;
  // Each cell is a third of the first sheet's layout size, and every sheet is scaled into a cell
  // of that size.
  const QSize cell = sheets.front().second.deviceIndependentSize().toSize() / 3;
  // Rounds up, so six sheets make two rows of three.
  const int rows = (int(sheets.size()) + kColumns - 1) / kColumns;
  QImage overview(QSize(kColumns * (cell.width() + kGap) + kGap, rows * (cell.height() + kGap) + kGap),
                  QImage::Format_ARGB32_Premultiplied);
  overview.fill(kSheetGround.darker(130));
  QPainter painter(&overview);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (size_t i = 0; i < sheets.size(); ++i) {
    const QPoint at(kGap + int(i % kColumns) * (cell.width() + kGap), kGap + int(i / kColumns) * (cell.height() + kGap));
    painter.drawImage(QRect(at, cell), sheets[i].second);
  }
  return overview;
}

}  // namespace

const std::vector<std::string>& SheetLanguages() {
  static const std::vector<std::string> languages = {"en", "zh_CN", "ar", "th", "ru", "tr"};
  return languages;
}

bool WriteContactSheets(const std::string& folder, qreal scale, bool (*startLanguage)(const std::string&)) {
  CreateDirectoryTree(folder);
  std::vector<std::pair<std::string, QImage>> sheets;
  for (const std::string& lang : SheetLanguages()) {
    // Stops at the first failure; the sheets already written stay on disk.
    if (!startLanguage(lang)) return false;
    std::vector<SheetTile> tiles;
    for (const Scene& scene : SheetScenes()) {
      Preview preview = CreatePreview(scene);
      if (!preview.window) {
        std::fprintf(stderr, "skinpreview: cannot build %s %s\n", scene.skin.c_str(), scene.state.c_str());
        return false;
      }
      tiles.push_back({QString::fromStdString(scene.Stem()), preview.window->RenderToImage(scale)});
    }
    QImage sheet = ComposeSheet(std::move(tiles), QString::fromStdString("Varnholt launcher — " + lang), scale);
    if (!SaveImage(sheet, JoinPath(folder, "contact_" + lang + ".png"))) return false;
    sheets.emplace_back(lang, std::move(sheet));
  }
  return SaveImage(Overview(sheets), JoinPath(folder, "contact_sheet.png"));
}

}  // namespace vht::skinpreview
