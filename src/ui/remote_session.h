#pragma once
// The parameters of a remote record session, as KwMgr_SearchPlay receives them and the
// search dialog and the remote player use them, and the splitting of its "/" lists.
//
// Threads: user-interface thread only.
#include <QString>
#include <QStringList>

namespace kw::ui {

struct RemoteSession {
  QString server;  // the record server's address
  int port = 0;
  QString user;
  QString password;
  QStringList devices;   // device addresses
  QStringList channels;  // channel names; empty: channels 0..31
  int language = -1;     // TLanguage; -1 keeps the current language
  int httpPort = 80;     // the devices' HTTP port for downloads
  int tftpPort = 0;      // the record server's TFTP port; 0: 3002
};

// Splits a "/" list: blanks at the start of a piece are skipped and empty pieces are
// dropped ("/a/ b" gives "a" and "b"); a piece that holds an apostrophe or a double
// quote runs on to the matching one, slashes included, quotes kept ("'x/y'/z" gives
// "'x/y'" and "z"). An unmatched quote runs to the end.
QStringList SplitSlashList(const QString& text);

// A text from a device or server: UTF-8, or GB18030 when it is not valid UTF-8.
QString DeviceText(const char* text);

// How many command-line parameters the host program was started with (its name not
// counted).
int HostParameterCount();

// The last parameters KwMgr_SearchPlay stored, kept until its next call.
RemoteSession& LastRemoteSession();

}  // namespace kw::ui
