/*
 * Registers a program as the current user's opener for one file extension. RegisterFileType builds
 * the MIME package and desktop entry texts with the public builder functions and writes each
 * through WriteIfDifferent, which leaves a file alone when it already holds that text. It then
 * sets the entry as the type's default in mimeapps.list, creating the file or editing it through
 * IniFile. Any failed step returns with ok false. The caches are renewed only when something was
 * written.
 */
#include "ui/file_type.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <optional>

#include "platform/ini_file.h"

namespace kw::ui {
namespace {

// An unset or empty XDG_DATA_HOME falls back to ~/.local/share.
QString DataHome() {
  const QString env = qEnvironmentVariable("XDG_DATA_HOME");
  return env.isEmpty() ? QDir::homePath() + "/.local/share" : env;
}

// An unset or empty XDG_CONFIG_HOME falls back to ~/.config.
QString ConfigHome() {
  const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
  return env.isEmpty() ? QDir::homePath() + "/.config" : env;
}

// A program path as one argument of an Exec line: quoted, with the characters that
// the desktop entry format escapes inside quotes escaped.
QString QuoteExec(const QString& path) {
  // Example: /opt/a$b becomes "/opt/a\$b", and a path holding a quote such as /p/x"y becomes
  // "/p/x\"y".
  QString out = "\"";
  for (const QChar c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Writes text to path unless the file already holds exactly it. nullopt on failure.
std::optional<bool> WriteIfDifferent(const QString& path, const QByteArray& text) {
  QFile current(path);
  // A file that cannot be opened, for example because it does not exist yet, falls through to
  // writing. Identical content returns false, meaning nothing was written.
  if (current.open(QIODevice::ReadOnly) && current.readAll() == text) return false;
  current.close();
  // Creates missing parent folders such as mime/packages the first time a type is registered.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return std::nullopt;
  // QSaveFile replaces the target only on commit, so a failed or short write leaves the old file
  // in place.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
    return std::nullopt;
  return true;
}

// Both tools are optional; when one is not found, its cache is simply not rebuilt. Detached
// processes are not waited for, and their exit status is ignored.
void RenewCaches(const QString& dataHome) {
  const QString mimeTool = QStandardPaths::findExecutable("update-mime-database");
  if (!mimeTool.isEmpty()) QProcess::startDetached(mimeTool, {dataHome + "/mime"});
  const QString desktopTool = QStandardPaths::findExecutable("update-desktop-database");
  if (!desktopTool.isEmpty()) QProcess::startDetached(desktopTool, {dataHome + "/applications"});
}

}  // namespace

QString FileTypeMimeName(const QString& extension) {
  // Example: "RA2" gives "application/x-kwsdk-ra2", so extensions that differ only in case share
  // one type.
  return "application/x-kwsdk-" + extension.toLower();
}

QString FileTypeMimePackage(const QString& extension) {
  return QString(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"%1\">\n"
             "    <comment>KwSDK record file</comment>\n"
             "    <glob pattern=\"*.%2\"/>\n"
             "  </mime-type>\n"
             "</mime-info>\n")
      .arg(FileTypeMimeName(extension), extension.toLower());
}

QString FileTypeDesktopEntry(const QString& executablePath, const QString& extension) {
  // Example: "/p/playfile.bin" gives "playfile", which serves as both Name and Icon.
  const QString name = QFileInfo(executablePath).completeBaseName();
  return QString(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "Comment=Plays KwSDK record files\n"
             "Exec=%2 %f\n"
             "Icon=%1\n"
             "Terminal=false\n"
             "NoDisplay=true\n"
             "MimeType=%3;\n")
      .arg(name, QuoteExec(executablePath), FileTypeMimeName(extension));
}

FileTypeResult RegisterFileType(const QString& executablePath, const QString& extension) {
  FileTypeResult result;
  // An empty program path or extension returns ok false and changed false without touching any
  // file.
  if (executablePath.isEmpty() || extension.isEmpty()) return result;
  const QString dataHome = DataHome();
  // Uses the same base name as the entry's Name line, so two programs with the same base name
  // share one desktop file.
  const QString desktopName = QFileInfo(executablePath).completeBaseName() + ".desktop";

  const auto mime =
      WriteIfDifferent(dataHome + "/mime/packages/kwsdk-" + extension.toLower() + ".xml",
                       FileTypeMimePackage(extension).toUtf8());
  const auto entry = WriteIfDifferent(dataHome + "/applications/" + desktopName,
                                      FileTypeDesktopEntry(executablePath, extension).toUtf8());
  // Stops before mimeapps.list when either write failed.
  if (!mime || !entry) return result;
  // True when either the package or the entry was rewritten.
  result.changed = *mime || *entry;

  // The default opener, kept in the INI-like mimeapps.list beside the user's other choices.
  const QString listPath = ConfigHome() + "/mimeapps.list";
  // IniFile takes std::string paths; toStdString converts to UTF-8.
  const std::string path = listPath.toStdString();
  const std::string type = FileTypeMimeName(extension).toStdString();
  // A missing list is written whole rather than loaded through IniFile.
  if (!QFileInfo::exists(listPath)) {
    // A new list gets the desktop's plain line ends.
    const QByteArray text = "[Default Applications]\n" + QByteArray::fromStdString(type) + "=" +
                            desktopName.toUtf8() + "\n";
    if (!WriteIfDifferent(listPath, text)) return result;
    result.changed = true;
  } else {
    auto list = IniFile::Load(path);
    // An existing list that cannot be loaded ends registration with ok false.
    if (!list) return result;
    // Writes only when the default differs, so registering the same program again writes nothing.
    if (list->Read("Default Applications", type) != desktopName.toStdString()) {
      if (!list->Write("Default Applications", type, desktopName.toStdString()) ||
          !list->Save(path))
        return result;
      result.changed = true;
    }
  }
  // The caches are rebuilt only when a file actually changed.
  if (result.changed) RenewCaches(dataHome);
  result.ok = true;
  return result;
}

}  // namespace kw::ui
