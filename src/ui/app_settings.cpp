/*
 * Reads and writes user-interface settings in one INI file through QSettings. Each call opens the
 * store, enters the group built from the key path and reads or writes one value; a write flushes
 * at once. Also names the host program.
 */
#include "ui/app_settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include "platform/file_util.h"

namespace kw::ui {
namespace {

QSettings Store() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, "KwSDK", "registry");
}

QString Group(const QString& keyPath) {
  QString g = keyPath;
  g.replace('\\', '/');
  while (g.startsWith('/')) g.remove(0, 1);
  while (g.endsWith('/')) g.chop(1);
  return g;
}

QVariant Read(const QString& keyPath, const QString& name) {
  QSettings s = Store();
  s.beginGroup(Group(keyPath));
  return s.value(name);
}

}  // namespace

int ReadSettingInt(const QString& keyPath, const QString& name, int fallback) {
  bool ok = false;
  // A missing key, or text that is not a number, leaves ok false.
  const int v = Read(keyPath, name).toInt(&ok);
  return ok ? v : fallback;
}

bool ReadSettingBool(const QString& keyPath, const QString& name, bool fallback) {
  const QVariant v = Read(keyPath, name);
  if (!v.isValid()) return fallback;
  // Accepts true, false, 1 or 0 in any case and with surrounding spaces; anything else gives the
  // fallback.
  const QString t = v.toString().trimmed().toLower();
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0") return false;
  return fallback;
}

QString ReadSettingText(const QString& keyPath, const QString& name, const QString& fallback) {
  const QVariant v = Read(keyPath, name);
  return v.isValid() ? v.toString() : fallback;
}

void WriteSetting(const QString& keyPath, const QString& name, const QVariant& value) {
  QSettings s = Store();
  s.beginGroup(Group(keyPath));
  s.setValue(name, value);
  s.endGroup();
  // sync writes the file now, so another program reading it sees the value.
  s.sync();
}

QString SettingsFilePath() {
  return Store().fileName();
}

QString HostFileName() {
  return QString::fromStdString(ExecutableName());
}

QString HostBaseName() {
  return QFileInfo(HostFileName()).completeBaseName();
}

QString HostTitle() {
  // Without a QCoreApplication instance, the application name is not asked for.
  const QString name =
      QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
  return name.isEmpty() ? HostBaseName() : name;
}

}  // namespace kw::ui
