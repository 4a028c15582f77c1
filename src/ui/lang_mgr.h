#pragma once
// The language manager: finds the language files (UTF-16 INI files, one per language),
// decides which one is current, remembers the user's choice per host program and makes
// every registered TLangForm re-apply its texts when the language changes.
//
// The language folder is $TMPDIR/KwSDKLanguage/ (else /tmp/KwSDKLanguage/). At the first
// use of Instance() the three languages built into the library (cn, tw, en) are written
// there as UTF-16 little-endian files with a byte-order mark, each through a new file
// and a rename, so programs that start together never read half a file. When that
// folder belongs to another user, the user's own $TMPDIR/KwSDKLanguage-<uid>/ is used.
//
// The remembered choice lives in the settings store (app_settings.h) under the key path
// "\Software\Quorix\" + HostTitle() + "\Language", in the value named HostFileName(),
// and holds a file name ("tw.ini"). Without one the system locale decides (see
// SystemLanguageBaseName).
//
// Threads: user-interface thread only; one manager per process, no locking.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

namespace kw::ui {

enum TLanguage { cn = 0, tw = 1, en = 2 };

// One language file found in the folder.
struct TLangItem {
  int value = -1;       // the TLanguage whose name is the base name; -1 for any other
  QString baseName;     // "en"
  QString displayName;  // [General] Language; "<Unknown>" when missing
  QString fileName;     // "en.ini"
};

class TLangForm;

class TLangMgr {
 public:
  // The manager; the first call writes the built-in files and loads the list.
  static TLangMgr& Instance();
  TLangMgr(const TLangMgr&) = delete;
  TLangMgr& operator=(const TLangMgr&) = delete;

  // Lists every *.ini of the folder that has a [General] section and chooses the
  // current one: the remembered file name, else the language of the system locale.
  void ReloadList();
  // The same, with the given locale standing for the system's.
  void ReloadList(const QLocale& system);

  // Makes the item with that value (or display name) current, remembers its file name
  // for the host program and re-applies every registered form. A value or name that no
  // item has (-1 names none) changes nothing but still re-applies the forms.
  void SelectByValue(int value);
  void SelectByName(const QString& displayName);

  int CurrentValue() const;         // -1 when there is no current item
  QString CurrentBaseName() const;  // the chosen file's base name, even when it is missing
  // The display names in list order; *currentIndex gets the current one's index (-1).
  QStringList DisplayNames(int* currentIndex = nullptr) const;
  QString CurrentFilePath() const;  // folder + file name; empty when no current item
  QString Folder() const;           // ends in "/"
  const std::vector<TLangItem>& Items() const;

  // The key path of the remembered choice.
  static QString SettingsKeyPath();
  // The built-in file of a base name ("cn", "tw", "en") as text; empty for others.
  static QString BuiltInText(const QString& baseName);

  void Register(TLangForm* f);
  void Unregister(TLangForm* f);

 private:
  TLangMgr();
  void WriteBuiltInFiles() const;
  void ApplyAll();
  void Select(const TLangItem* item);

  QString folder_;
  std::vector<TLangItem> items_;
  int current_ = -1;  // index into items_
  QString currentBaseName_;
  std::vector<TLangForm*> forms_;
};

// Writes text as a language file: UTF-16 little-endian with FF FE and CR LF line ends,
// through a new file renamed over the old one. A file that already holds exactly these
// bytes is left alone. False when the file cannot be written.
bool WriteLanguageFile(const QString& path, const QString& text);

// The language of a system locale: Chinese in Traditional script (zh_TW, zh_HK, zh_MO or
// an explicit Hant script) gives "tw", any other Chinese "cn", everything else "en".
QString SystemLanguageBaseName(const QLocale& locale);
// The locale whose language the user interface should speak (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG as Qt reads them).
QLocale SystemUiLocale();

}  // namespace kw::ui
