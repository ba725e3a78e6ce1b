// The yardstick for the start-up figure: an empty frameless Qt window of the setup dialog's
// size, started and painted the same way as orvane.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.resize(191, 194);
  window.move(90, 113);
  window.show();
  return app.exec();
}
