#pragma once
// The record-file type of the desktop: registering a program as the opener of files
// with an extension for the current user, the way freedesktop.org desktops know it.
//
// For extension "ra2" and the program /p/playfile it writes, each only when its content
// differs from what is there:
//   $XDG_DATA_HOME/mime/packages/kwsdk-ra2.xml   the MIME type application/x-kwsdk-ra2
//                                                 for *.ra2 (shared-mime-info)
//   $XDG_DATA_HOME/applications/playfile.desktop a desktop entry that opens such files
//                                                 with "/p/playfile" %f
//   $XDG_CONFIG_HOME/mimeapps.list               the entry as the type's default
//                                                 (other lines of the file are kept)
// When anything was written the desktop's caches are renewed (update-mime-database and
// update-desktop-database, started detached when installed), like the change notice a
// Windows shell gets. Registering the same program twice writes nothing the second time.
//
// Threads: any one thread at a time. Stateless apart from the files.
#include <QString>

namespace kw::ui {

struct FileTypeResult {
  bool ok = false;       // every file is as it should be
  bool changed = false;  // something was written
};

FileTypeResult RegisterFileType(const QString& executablePath, const QString& extension);

// The MIME type name used for an extension: "application/x-kwsdk-ra2".
QString FileTypeMimeName(const QString& extension);
// The desktop entry text that opens files of the extension with the program.
QString FileTypeDesktopEntry(const QString& executablePath, const QString& extension);
// The shared-mime-info package text of the extension.
QString FileTypeMimePackage(const QString& extension);

}  // namespace kw::ui
