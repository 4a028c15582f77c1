/*
 * Helpers shared by the remote record search and the remote player: SplitSlashList cuts a quoted
 * "/" list into pieces, DeviceText decodes library text, HostParameterCount counts the host's
 * command-line parameters, and LastRemoteSession holds one session that lives until the program
 * ends.
 */
#include "ui/remote_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

namespace kw::ui {

QStringList SplitSlashList(const QString& text) {
  QStringList out;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    const qsizetype from = i;
    QChar quote;
    for (; i < n; ++i) {
      const QChar c = text[i];
      // Inside a quote only the same quote character ends it, so "'x/y'" stays one piece.
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        quote = c;
      } else if (c == QLatin1Char('/')) {
        break;
      }
    }
    // A piece with nothing in it, from "//" or a leading "/", is dropped.
    if (i > from) out << text.mid(from, i - from);
    ++i;  // past the "/"
  }
  return out;
}

QString DeviceText(const char* text) {
  const QByteArray bytes(text ? text : "");
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString s = utf8(bytes);
  // Bytes that are not valid UTF-8 fall back to GB18030; when that codec is missing, the UTF-8
  // result with its replacement characters is returned.
  if (!utf8.hasError()) return s;
  QStringDecoder gb("GB18030");
  if (gb.isValid()) return gb(bytes);
  return s;
}

int HostParameterCount() {
  // The program's own command line, also for a host that has no QApplication of its own.
  QFile f(QStringLiteral("/proc/self/cmdline"));
  if (f.open(QIODevice::ReadOnly)) {
    const QByteArray all = f.readAll();
    // The file ends each argument with a NUL, so the NUL count is the argument count including the
    // program name.
    const int parts = static_cast<int>(all.count('\0'));
    return parts > 0 ? parts - 1 : 0;
  }
  const int args = static_cast<int>(QCoreApplication::arguments().size());
  return args > 0 ? args - 1 : 0;
}

RemoteSession& LastRemoteSession() {
  // Built on the first call; every caller shares this one object.
  static RemoteSession session;
  return session;
}

}  // namespace kw::ui
