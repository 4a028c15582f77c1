/*
 * Moves texts between a language file and the widgets of one form. Apply loads the current
 * language's INI into file_ and, through ApplyToOwner, walks OwnedObjects to set titles, captions,
 * tool tips and column headers. Text, TextList, MessageText and SectionText read the same file_
 * afterwards. FillMenu and MarkMenus keep language menus checked to match TLangMgr's current
 * language. CreateDemoIni runs the other way, saving the widgets' present texts into the form's
 * section.
 */
#include "ui/lang_form.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include "platform/ini_file.h"
#include "ui/lang_mgr.h"

namespace kw::ui {
namespace {

const QString kSeparator = QStringLiteral("-");

std::string Utf8(const QString& s) {
  return s.toStdString();
}

// A value in double quotes keeps its blanks (" Setting succeed!" is appended to a
// caption); the quotes themselves are not part of the text.
QString Lookup(const IniFile* file, const QString& section, const QString& key) {
  // A null file (no current language) gives an empty text, so callers keep their defaults.
  if (!file) return {};
  const std::optional<std::string> v = file->Get(Utf8(section), Utf8(key));
  if (!v) return {};
  std::string_view text = *v;
  // Example: a value of " Setting succeed!" in quotes gives " Setting succeed!" with its leading
  // blank; a lone quote character is left as it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The header of an item view: the horizontal header of a table, the header of a tree.
QHeaderView* HeaderOf(QAbstractItemView* view) {
  // Other item views, such as list views, have no header here and get null, so their columns are
  // skipped.
  if (auto* t = qobject_cast<QTreeView*>(view)) return t->header();
  if (auto* t = qobject_cast<QTableView*>(view)) return t->horizontalHeader();
  return nullptr;
}

// The caption of a control: text of a button, label or action, title of a group box or
// menu. A "-" (a separator) stays as it is.
void SetCaption(QObject* o, const QString& caption) {
  // Objects of none of these types are left unchanged.
  if (auto* b = qobject_cast<QAbstractButton*>(o)) {
    if (b->text() != kSeparator) b->setText(caption);
  } else if (auto* l = qobject_cast<QLabel*>(o)) {
    if (l->text() != kSeparator) l->setText(caption);
  } else if (auto* a = qobject_cast<QAction*>(o)) {
    if (!a->isSeparator() && a->text() != kSeparator) a->setText(caption);
  } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
    if (g->title() != kSeparator) g->setTitle(caption);
  } else if (auto* m = qobject_cast<QMenu*>(o)) {
    if (m->title() != kSeparator) m->setTitle(caption);
  }
}

void SetHint(QObject* o, const QString& hint) {
  // QAction is not a QWidget, so it is tested first; any other widget gets a plain tool tip.
  if (auto* a = qobject_cast<QAction*>(o)) {
    if (!a->isSeparator() && a->toolTip() != kSeparator) a->setToolTip(hint);
  } else if (auto* w = qobject_cast<QWidget*>(o)) {
    if (w->toolTip() != kSeparator) w->setToolTip(hint);
  }
}

}  // namespace

TLangForm::TLangForm(QWidget* owner, QString section)
    : QObject(owner), owner_(owner), section_(std::move(section)) {
  // Registered before the first Apply, so the manager can reach the form for later language
  // changes.
  TLangMgr::Instance().Register(this);
  Apply();
}

TLangForm::~TLangForm() {
  // Unregistering keeps the manager from calling Apply on a destroyed object.
  TLangMgr::Instance().Unregister(this);
}

void TLangForm::Apply() {
  const TLangMgr& mgr = TLangMgr::Instance();
  // The file name is the folder plus the base name plus ".ini"; an empty base name loads no file
  // at all.
  const QString path = mgr.Folder() + mgr.CurrentBaseName() + QStringLiteral(".ini");
  std::optional<IniFile> ini;
  if (!mgr.CurrentBaseName().isEmpty()) ini = IniFile::Load(Utf8(path));
  // A failed load leaves file_ null, so widgets keep their texts. Menus are still marked and the
  // signal still fires, so forms can reread their list keys.
  file_ = ini ? std::make_unique<IniFile>(std::move(*ini)) : nullptr;
  if (file_) ApplyToOwner();
  MarkMenus();
  emit languageChanged(mgr.CurrentBaseName());
}

void TLangForm::ApplyToOwner() {
  if (!owner_) return;
  auto text = [&](const QString& key) { return Lookup(file_.get(), section_, key); };

  const QString title = text(QStringLiteral("Caption"));
  // An empty title keeps the window's existing title.
  if (!title.isEmpty()) owner_->setWindowTitle(title);

  for (QObject* o : OwnedObjects()) {
    // Unnamed objects take part only as tab pages or as buddies of a label.
    if (const QString name = o->objectName(); !name.isEmpty()) {
      const QString caption = text(name + QStringLiteral(".Caption"));
      if (!caption.isEmpty()) SetCaption(o, caption);
      const QString hint = text(name + QStringLiteral(".Hint"));
      if (!hint.isEmpty()) SetHint(o, hint);
      if (auto* view = qobject_cast<QAbstractItemView*>(o);
          view && view->model() && HeaderOf(view)) {
        QAbstractItemModel* model = view->model();
        for (int i = 0; i < model->columnCount(); ++i) {
          // Example: column 2 of "lvFiles" reads "lvFiles.Columns[2].Caption".
          const QString t = text(name + QStringLiteral(".Columns[%1].Caption").arg(i));
          if (!t.isEmpty()) model->setHeaderData(i, Qt::Horizontal, t);
        }
      }
    }

    // Pages of a tab widget are captioned by the tab widget.
    if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
      for (int i = 0; i < tabs->count(); ++i) {
        // Page captions are set as tab texts on the tab widget, since a page widget has no caption
        // of its own.
        const QString page = tabs->widget(i)->objectName();
        if (page.isEmpty()) continue;
        const QString t = text(page + QStringLiteral(".Caption"));
        if (!t.isEmpty() && tabs->tabText(i) != kSeparator) tabs->setTabText(i, t);
        const QString h = text(page + QStringLiteral(".Hint"));
        if (!h.isEmpty()) tabs->setTabToolTip(i, h);
      }
    }

    // The label that names a widget as its buddy carries that widget's caption.
    if (auto* l = qobject_cast<QLabel*>(o); l && l->buddy()) {
      // Runs after the label's own Caption key, so the buddy's caption wins when both exist.
      const QString buddy = l->buddy()->objectName();
      const QString t = buddy.isEmpty() ? QString() : text(buddy + QStringLiteral(".Caption"));
      if (!t.isEmpty() && l->text() != kSeparator) l->setText(t);
    }
  }
}

QList<QObject*> TLangForm::OwnedObjects() const {
  // A form shown inside this one (a page that is a form of its own) has its own texts.
  QList<QObject*> inner;
  // findChildren is recursive; a nested TLangForm whose owner differs marks that owner as an inner
  // form.
  for (TLangForm* f : owner_->findChildren<TLangForm*>())
    if (f != this && f->owner_ && f->owner_ != owner_) inner << f->owner_;
  QList<QObject*> owned;
  for (QObject* o : owner_->findChildren<QObject*>()) {
    QObject* p = o->parent();
    while (p && p != owner_ && !inner.contains(p)) p = p->parent();
    if (p == owner_) owned << o;
  }
  return owned;
}

QStringList TLangForm::TextList(const QString& key) const {
  const QString value = Text(key);
  if (value.isEmpty()) return {};
  // Example: "a/ b/  c" gives "a", "b" and "c"; trailing blanks stay.
  QStringList items = value.split(QLatin1Char('/'));
  for (QString& item : items) {
    qsizetype blanks = 0;
    while (blanks < item.size() && item[blanks].isSpace()) ++blanks;
    item.remove(0, blanks);
  }
  return items;
}

QString TLangForm::Text(const QString& key, const QString& fallback) const {
  const QString v = Lookup(file_.get(), section_, key);
  return v.isEmpty() ? fallback : v;
}

QString TLangForm::MessageText(const QString& key, int kind) const {
  return Lookup(file_.get(), kind == 1 ? section_ : QStringLiteral("Message"), key);
}

QString TLangForm::SectionText(const QString& section, const QString& key) const {
  return Lookup(file_.get(), section, key);
}

void TLangForm::FillMenu(QMenu* menu) {
  if (!menu) return;
  menu->clear();
  auto* group = new QActionGroup(menu);
  group->setExclusive(true);
  const QStringList names = TLangMgr::Instance().DisplayNames();
  for (int i = 0; i < names.size(); ++i) {
    QAction* a = menu->addAction(names[i]);
    a->setCheckable(true);
    // The position is compared in MarkMenus with the current index that DisplayNames reports.
    a->setData(i);
    group->addAction(a);
    const QString name = names[i];
    connect(a, &QAction::triggered, this, [name] { TLangMgr::Instance().SelectByName(name); });
  }
  // Each menu is remembered once; QPointer lets a destroyed menu be recognised.
  if (std::find(menus_.begin(), menus_.end(), menu) == menus_.end()) menus_.emplace_back(menu);
  MarkMenus();
}

void TLangForm::MarkMenus() {
  // Stays -1 unless DisplayNames sets it, in which case no action is checked.
  int current = -1;
  TLangMgr::Instance().DisplayNames(&current);
  // Destroyed menus are dropped before their actions are read.
  std::erase_if(menus_, [](const QPointer<QMenu>& m) { return m.isNull(); });
  for (const QPointer<QMenu>& m : menus_) {
    for (QAction* a : m->actions())
      if (a->isCheckable()) a->setChecked(a->data().toInt() == current);
  }
}

QString TLangForm::CreateDemoIni() {
  TLangMgr& mgr = TLangMgr::Instance();
  const QString folder = mgr.Folder();
  // If the folder cannot be created, nothing is written and an empty path is returned.
  if (!QDir().mkpath(folder)) return {};
  struct Skeleton {
    const char* base;
    const char* display;
  };
  static const Skeleton kFiles[] = {{"cn", "简体中文"}, {"en", "English"}, {"tw", "繁體中文"}};
  for (const Skeleton& s : kFiles) {
    const QString path = folder + QLatin1String(s.base) + QStringLiteral(".ini");
    std::optional<IniFile> ini = IniFile::Load(Utf8(path));
    // A file that cannot be loaded is written fresh from the skeleton.
    if (!ini) {
      // A new file, with the two lines that name the languages.
      WriteLanguageFile(path, QStringLiteral("[General]\nLanguage=%1\n"
                                             "rem Language=簡體中文/简体中文/繁體中文/English\n"
                                             "rem Language=Chinese(Simplified)/"
                                             "Chinese(Traditional)/English\n\n[Message]\nMsg1=\n")
                                  .arg(QString::fromUtf8(s.display)));
      continue;
    }
    // An existing file gets its Language line set to the display name; Msg1 is added only when
    // missing, and other keys stay.
    ini->Write("General", "Language", s.display);
    if (!ini->Get("Message", "Msg1")) ini->Write("Message", "Msg1", "");
    ini->Save(Utf8(path));
  }
  // Reloading lets the new files appear before the current base name is read.
  mgr.ReloadList();

  const QString path = folder + mgr.CurrentBaseName() + QStringLiteral(".ini");
  std::optional<IniFile> ini = IniFile::Load(Utf8(path));
  if (!ini || !owner_) return {};
  const std::string section = Utf8(section_);
  auto put = [&](const QString& key, const QString& value) {
    // Empty texts and "-" are never written, matching the rule that Apply leaves them unchanged.
    if (!value.isEmpty() && value != kSeparator) ini->Write(section, Utf8(key), Utf8(value));
  };
  put(QStringLiteral("Caption"), owner_->windowTitle());
  for (QObject* o : OwnedObjects()) {
    const QString name = o->objectName();
    if (name.isEmpty()) continue;
    const QString caption = name + QStringLiteral(".Caption");
    if (auto* b = qobject_cast<QAbstractButton*>(o))
      put(caption, b->text());
    else if (auto* l = qobject_cast<QLabel*>(o))
      put(caption, l->text());
    else if (auto* a = qobject_cast<QAction*>(o))
      put(caption, a->isSeparator() ? QString() : a->text());
    else if (auto* g = qobject_cast<QGroupBox*>(o))
      put(caption, g->title());
    else if (auto* m = qobject_cast<QMenu*>(o))
      put(caption, m->title());
    // Hints are collected only from widgets, so action tool tips are not saved.
    if (auto* w = qobject_cast<QWidget*>(o)) put(name + QStringLiteral(".Hint"), w->toolTip());
    if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
      for (int i = 0; i < tabs->count(); ++i)
        if (!tabs->widget(i)->objectName().isEmpty())
          put(tabs->widget(i)->objectName() + QStringLiteral(".Caption"), tabs->tabText(i));
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(o); view && view->model() && HeaderOf(view)) {
      for (int i = 0; i < view->model()->columnCount(); ++i)
        put(name + QStringLiteral(".Columns[%1].Caption").arg(i),
            view->model()->headerData(i, Qt::Horizontal).toString());
    }
    if (auto* l = qobject_cast<QLabel*>(o); l && l->buddy() && !l->buddy()->objectName().isEmpty())
      put(l->buddy()->objectName() + QStringLiteral(".Caption"), l->text());
  }
  // Returns the path only when the save succeeded.
  return ini->Save(Utf8(path)) ? path : QString();
}

}  // namespace kw::ui
