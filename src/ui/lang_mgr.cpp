/*
 * Keeps the process-wide list of language files, stored in a per-user temporary folder, and tracks
 * which file is current. On first use the constructor picks the folder, copies the built-in texts
 * from the Qt resource into it through WriteLanguageFile, and then scans the folder with
 * ReloadList. ReloadList also finds the current item from the remembered setting or else from the
 * system locale. Select and its two public wrappers change the current item and store its file
 * name; ApplyAll then asks each registered TLangForm to re-apply its texts. items_ and current_
 * are rebuilt together on every reload, so an index or pointer taken from items_ before a reload
 * no longer holds.
 */
#include "ui/lang_mgr.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>

#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/utf16.h"
#include "ui/app_settings.h"
#include "ui/lang_form.h"

// The built-in language files are a Qt resource of this library; a static library keeps
// its resource only when something names it.
static void InitLanguageResource() {
  // Q_INIT_RESOURCE cannot be used inside a namespace, hence this free function. It is called from
  // both the constructor and BuiltInText, so the resource is registered before any read of it.
  Q_INIT_RESOURCE(languages);
}

namespace kw::ui {
namespace {

// The position of each name is its TLanguage value, so "tw" is 1.
const char* const kBuiltIn[] = {"cn", "tw", "en"};  // in TLanguage order

int ValueOf(const QString& baseName) {
  // The match is exact and case-sensitive: "EN" or "de" give -1.
  for (int v = 0; v < 3; ++v)
    if (baseName == QLatin1String(kBuiltIn[v])) return v;
  return -1;
}

}  // namespace

bool WriteLanguageFile(const QString& path, const QString& text) {
  QString crlf = text;
  // CR LF is first reduced to LF and every LF is then widened, so mixed input "a\r\nb\nc" becomes
  // "a\r\nb\r\nc" without a doubled CR.
  crlf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  const std::vector<uint8_t> body = Utf8ToUtf16Le(crlf.toStdString());
  // The FF FE byte-order mark goes first, followed by the UTF-16 little-endian body.
  QByteArray bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char*>(body.data()), static_cast<qsizetype>(body.size()));

  QFile old(path);
  // A file whose whole content already equals the new bytes is not rewritten. A file that cannot
  // be opened falls through to the write.
  if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes) return true;
  old.close();
  QSaveFile f(path);  // a new file renamed over the old one
  // QSaveFile writes a temporary file and commit renames it into place. A short write or a failed
  // commit returns false and leaves the old file as it was.
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

namespace {

// $TMPDIR/KwSDKLanguage/, shared by the user's programs. A folder of that name that
// belongs to someone else (another user of /tmp) is not used, since whoever owns it
// chooses every text the windows show: the user's own KwSDKLanguage-<uid>/ stands in,
// and should that be taken as well, a new private folder.
QString LanguageFolder() {
  // The name is appended directly to this value, so TempFolder's result must end in a separator.
  const QString temp = QString::fromStdString(TempFolder());
  const uint uid = ::geteuid();
  for (const QString& name :
       {QStringLiteral("KwSDKLanguage"), QStringLiteral("KwSDKLanguage-%1").arg(uid)}) {
    QDir().mkpath(temp + name);
    const QFileInfo fi(temp + name);
    // The result of mkpath is ignored, and these checks decide instead: the folder must be a real
    // directory (not a symlink) owned by the effective uid. For uid 1000, the second name tried is
    // KwSDKLanguage-1000.
    if (fi.isDir() && !fi.isSymLink() && fi.ownerId() == uid) return temp + name + '/';
  }
  QTemporaryDir own(temp + QStringLiteral("KwSDKLanguage-XXXXXX"));
  // QTemporaryDir fills in the XXXXXX and creates the folder; turning off auto-remove keeps the
  // folder after own goes out of scope.
  own.setAutoRemove(false);
  // If even that creation fails, the shared folder path is returned.
  return own.isValid() ? own.path() + '/' : temp + QStringLiteral("KwSDKLanguage/");
}

}  // namespace

QString SystemLanguageBaseName(const QLocale& locale) {
  // An explicit script is checked before the territory, so the territory switch is reached only
  // when the locale reports neither Chinese script.
  if (locale.language() != QLocale::Chinese) return QStringLiteral("en");
  if (locale.script() == QLocale::TraditionalChineseScript) return QStringLiteral("tw");
  if (locale.script() == QLocale::SimplifiedChineseScript) return QStringLiteral("cn");
  switch (locale.territory()) {
    case QLocale::Taiwan:
    case QLocale::HongKong:
    case QLocale::Macao:
      return QStringLiteral("tw");
    default:
      return QStringLiteral("cn");
  }
}

QLocale SystemUiLocale() {
  const QLocale system = QLocale::system();
  const QStringList ui = system.uiLanguages();
  // The first UI language is the most preferred one. An empty list falls back to the system locale
  // itself.
  return ui.isEmpty() ? system : QLocale(ui.first());
}

TLangMgr& TLangMgr::Instance() {
  static TLangMgr mgr;
  return mgr;
}

// folder_ is set in the initialiser, the files are written next and the list is read last, so the
// first scan sees the built-in files whenever they could be written.
TLangMgr::TLangMgr() : folder_(LanguageFolder()) {
  InitLanguageResource();
  WriteBuiltInFiles();
  ReloadList();
}

QString TLangMgr::BuiltInText(const QString& baseName) {
  // Names other than the three built-ins return empty before the resource is touched.
  if (ValueOf(baseName) < 0) return {};
  InitLanguageResource();
  QFile f(QStringLiteral(":/kwsdk/languages/%1.ini").arg(baseName));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

void TLangMgr::WriteBuiltInFiles() const {
  // Failures are ignored: the list is read from whatever the folder holds.
  if (!QDir().mkpath(folder_)) return;
  for (const char* name : kBuiltIn) {
    const QString text = BuiltInText(QLatin1String(name));
    // A missing resource file gives empty text and is skipped instead of being written empty.
    if (text.isEmpty()) continue;
    WriteLanguageFile(folder_ + QLatin1String(name) + QStringLiteral(".ini"), text);
  }
}

QString TLangMgr::SettingsKeyPath() {
  return QStringLiteral("\\Software\\Quorix\\") + HostTitle() + QStringLiteral("\\Language");
}

void TLangMgr::ReloadList() {
  ReloadList(SystemUiLocale());
}

void TLangMgr::ReloadList(const QLocale& system) {
  items_.clear();
  // If a reload finds no file matching the wanted name, current_ stays -1.
  current_ = -1;
  QDir dir(folder_);
  const QFileInfoList files =
      dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QFileInfo& fi : files) {
    const std::optional<IniFile> ini = IniFile::Load(fi.absoluteFilePath().toStdString());
    // Files that fail to parse or lack [General] are dropped silently. The rest keep QDir::Name
    // order, for example cn.ini, en.ini, tw.ini.
    if (!ini || !ini->HasSection("General")) continue;
    TLangItem item;
    item.fileName = fi.fileName();
    // completeBaseName keeps everything before the last dot, so "en.old.ini" gives "en.old" with
    // value -1.
    item.baseName = fi.completeBaseName();
    item.value = ValueOf(item.baseName);
    const std::optional<std::string> name = ini->Get("General", "Language");
    item.displayName =
        name && !name->empty() ? QString::fromStdString(*name) : QStringLiteral("<Unknown>");
    items_.push_back(std::move(item));
  }

  const QString chosen = ReadSettingText(SettingsKeyPath(), HostFileName());
  const QString fileName =
      chosen.isEmpty() ? SystemLanguageBaseName(system) + QStringLiteral(".ini") : chosen;
  // This is set from the wanted name even when no listed file matches it.
  currentBaseName_ = QFileInfo(fileName).completeBaseName();
  for (size_t i = 0; i < items_.size(); ++i) {
    // The comparison ignores case, so a stored "TW.ini" selects tw.ini.
    if (items_[i].fileName.compare(fileName, Qt::CaseInsensitive) == 0) {
      current_ = static_cast<int>(i);
      break;
    }
  }
}

void TLangMgr::Select(const TLangItem* item) {
  if (item) {
    // item must point into items_, since its index is its offset: &items_[2] gives 2.
    current_ = static_cast<int>(item - items_.data());
    currentBaseName_ = item->baseName;
    WriteSetting(SettingsKeyPath(), HostFileName(), item->fileName);
  }
  ApplyAll();
}

void TLangMgr::SelectByValue(int value) {
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const TLangItem& i) { return value >= 0 && i.value == value; });
  Select(it == items_.end() ? nullptr : &*it);
}

void TLangMgr::SelectByName(const QString& displayName) {
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const TLangItem& i) { return i.displayName == displayName; });
  Select(it == items_.end() ? nullptr : &*it);
}

void TLangMgr::ApplyAll() {
  // A form's handler may close forms or open new ones: each form still registered when
  // its turn comes is applied once.
  const std::vector<TLangForm*> forms = forms_;
  // Forms registered during the loop are not in the copy, so they are not applied this round.
  for (TLangForm* f : forms)
    if (std::find(forms_.begin(), forms_.end(), f) != forms_.end()) f->Apply();
}

int TLangMgr::CurrentValue() const {
  return current_ < 0 ? -1 : items_[static_cast<size_t>(current_)].value;
}

QString TLangMgr::CurrentBaseName() const {
  return currentBaseName_;
}

QStringList TLangMgr::DisplayNames(int* currentIndex) const {
  QStringList names;
  for (const TLangItem& i : items_) names << i.displayName;
  if (currentIndex) *currentIndex = current_;
  return names;
}

QString TLangMgr::CurrentFilePath() const {
  return current_ < 0 ? QString() : folder_ + items_[static_cast<size_t>(current_)].fileName;
}

QString TLangMgr::Folder() const {
  return folder_;
}

const std::vector<TLangItem>& TLangMgr::Items() const {
  return items_;
}

void TLangMgr::Register(TLangForm* f) {
  // Null pointers and forms already registered are ignored.
  if (f && std::find(forms_.begin(), forms_.end(), f) == forms_.end()) forms_.push_back(f);
}

void TLangMgr::Unregister(TLangForm* f) {
  // Removing a form that was never registered does nothing.
  forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
}

}  // namespace kw::ui
