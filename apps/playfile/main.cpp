// playfile: the record-file player as a desktop program. It plays the record files given
// on its command line (one pane each, at most 16 at once), registers itself as the
// opener of .ra2 files for the user, and keeps the language and layout the user chose.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>

#include "kwsdk/kwsdk_ui.h"

namespace {

// The program's icon (the one installed for the desktop, playfile.svg, drawn the same).
QIcon ProgramIcon() {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x2a, 0x36));
  p.drawRoundedRect(3, 8, 42, 32, 4, 4);
  p.setBrush(QColor(0x3d, 0x7a, 0xb8));
  p.drawRoundedRect(7, 12, 34, 24, 2, 2);
  QPainterPath play;
  play.moveTo(20, 17);
  play.lineTo(31, 24);
  play.lineTo(20, 31);
  play.closeSubpath();
  p.fillPath(play, Qt::white);
  p.setBrush(QColor(0xf0, 0xa0, 0x20));
  p.drawRoundedRect(3, 42, 42, 3, 1.5, 1.5);
  p.end();
  return QIcon(pm);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("playfile");
  QApplication::setWindowIcon(QIcon::fromTheme("playfile", ProgramIcon()));
  QStringList files = QApplication::arguments();
  files.removeFirst();
  // Language -1 keeps the user's remembered choice.
  KwFile_PlayFile(files.join('\n').toUtf8().constData(), 0, 1, -1, 0);
  return 0;
}
