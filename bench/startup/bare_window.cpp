// The floor of the start-up benchmark: a bare Qt program that shows a frameless window
// of the launcher's size and paints it the way the toolkit does (one QPainter over a
// background, panels and text), then prints when its first frame was painted
// ("first-frame <ns on the monotonic clock>") and runs until it is stopped.
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class BareWindow : public QWidget {
 public:
  BareWindow() {
    setWindowFlags(Qt::FramelessWindowHint);
    resize(1340, 750);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(18, 22, 32));
    sky.setColorAt(1, QColor(8, 10, 14));
    painter.fillRect(rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(24, 28, 38));
    painter.drawRoundedRect(QRect(18, 244, 490, 305), 8, 8);
    painter.drawRoundedRect(QRect(518, 244, 490, 305), 8, 8);
    painter.drawRoundedRect(QRect(18, 562, 950, 122), 8, 8);
    painter.setBrush(QColor(232, 168, 64));
    painter.drawRoundedRect(QRect(1046, 580, 246, 78), 6, 6);
    QFont font = painter.font();
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(480, 50, 820, 150), Qt::AlignRight | Qt::TextWordWrap, "THE NORTH AWAKENS");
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
  bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window;
  window.show();
  return app.exec();
}
