// The floor of the start-up benchmark: a bare Qt program that shows a frameless,
// translucent window of the launcher's size and paints what the launcher's main window
// shows at rest, the way the toolkit paints it: one QPainter, the same pictures decoded
// from the same files (the resource pack's drawn images, in the folder given as the
// argument), the same texts in the same faces and sizes, at about the same places.
// Without the folder it paints the texts on a plain fill (the floor of a window without
// pictures). It prints when its first frame was painted ("first-frame <ns on the
// monotonic clock>") and runs until it is stopped. What it leaves out is the launcher's
// own work: its libraries, settings, skin files, controls, layout and pipeline.
//   bench_bare_window [IMAGE_FOLDER]
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

struct Picture {
  const char* file;
  QRect rect;
};

// The main window's pictures at rest: background, caption, logo, the three resting
// panels, the game button and the community links.
constexpr Picture kPictures[] = {
    {"main/background.png", {0, 0, 1340, 750}},     {"main/icon.png", {12, 6, 18, 18}},
    {"public/settings.png", {1246, 7, 16, 16}},     {"public/minimize.png", {1280, 9, 12, 12}},
    {"public/close.png", {1312, 9, 12, 12}},        {"main/logo.png", {40, 60, 400, 124}},
    {"main/webview_rest.png", {18, 244, 490, 305}}, {"main/webview_rest_second.png", {518, 244, 490, 305}},
    {"main/column_rest.png", {1016, 244, 305, 305}}, {"main/btn_game_disabled.png", {1038, 572, 262, 94}},
    {"menu/forum_normal.png", {18, 700, 44, 44}},   {"menu/chat_normal.png", {74, 700, 44, 44}},
    {"menu/video_normal.png", {130, 700, 44, 44}},  {"menu/faq_normal.png", {186, 700, 44, 44}},
};

struct Text {
  const char* text;
  int pixelSize;
  bool bold;
  QRect rect;
  int flags;
};

constexpr Text kTexts[] = {
    {"VARNHOLT", 13, true, {40, 0, 100, 30}, Qt::AlignLeft | Qt::AlignVCenter},
    {"0.0.1.1.0", 12, false, {122, 0, 80, 30}, Qt::AlignLeft | Qt::AlignVCenter},
    {"THE NORTH AWAKENS", 56, true, {480, 50, 820, 152}, Qt::AlignRight | Qt::TextWordWrap},
    {"Rally your clan and reclaim Varnholt", 22, true, {480, 200, 820, 30}, Qt::AlignRight},
    {"START", 30, true, {1038, 572, 262, 94}, Qt::AlignCenter},
};

class BareWindow : public QWidget {
 public:
  explicit BareWindow(QString folder) : folder_(std::move(folder)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(1340, 750);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (folder_.isEmpty()) {
      painter.fillRect(rect(), QColor(14, 17, 24));
    } else {
      for (const Picture& picture : kPictures) painter.drawPixmap(picture.rect, QPixmap(folder_ + "/" + picture.file));
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(238, 232, 220));
    for (const Text& text : kTexts) {
      QFont font;
      font.setFamilies({"Noto Sans", "Noto Sans CJK SC", "Noto Sans Arabic", "Loma"});
      font.setPixelSize(text.pixelSize);
      font.setBold(text.bold);
      painter.setFont(font);
      painter.drawText(text.rect, text.flags, QString::fromUtf8(text.text));
    }
    if (!reported_) {
      reported_ = true;
      QTimer::singleShot(0, [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
      });
    }
  }

 private:
  QString folder_;
  bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
  window.show();
  return app.exec();
}
