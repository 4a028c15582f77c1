// playfile: the record-file player as a desktop program. It plays the record files given
// on its command line (one pane each, at most 16 at once), registers itself as the
// opener of .ra2 files for the user, and keeps the language and layout the user chose.
#include <QApplication>
#include <QStringList>

#include "kwsdk/kwsdk_ui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("playfile");
  QApplication::setWindowIcon(QIcon::fromTheme("playfile", QIcon(":/playfile/playfile.svg")));
  QStringList files = QApplication::arguments();
  files.removeFirst();
  // Language -1 keeps the user's remembered choice.
  KwFile_PlayFile(files.join('\n').toUtf8().constData(), 0, 1, -1, 0);
  return 0;
}
