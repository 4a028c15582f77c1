#pragma once
// The settings store of the user interface (what a Windows program keeps in the current
// user's registry): one INI file, $XDG_CONFIG_HOME/KwSDK/registry.ini (QSettings in INI
// form), in which a key path such as "SoftWare\playfile" is a group ("SoftWare/playfile")
// and each value a key of it. Values are read with a default when missing or unreadable.
// QSettings locks the file while it writes, so several programs may share it.
//
// Threads: user-interface thread only. Stateless apart from the file.
#include <QString>
#include <QVariant>

namespace kw::ui {

int ReadSettingInt(const QString& keyPath, const QString& name, int fallback);
bool ReadSettingBool(const QString& keyPath, const QString& name, bool fallback);
QString ReadSettingText(const QString& keyPath, const QString& name, const QString& fallback = {});
void WriteSetting(const QString& keyPath, const QString& name, const QVariant& value);
// The file that holds the settings.
QString SettingsFilePath();

// The host program: its file name ("playfile"), its base name (without extension) and
// its title (the application name Qt knows, else the base name).
QString HostFileName();
QString HostBaseName();
QString HostTitle();

}  // namespace kw::ui
