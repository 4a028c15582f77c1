#pragma once
// TLangForm: the texts of one form from the current language file. It belongs to its
// form (QObject parent) and is registered with the language manager, which calls
// Apply() whenever the language changes.
//
// Applying a file to the owner looks every key up in the owner's section (the form's
// class name as the language files name it, "TFPlayFileDlg"):
//   "Caption"                  the window title
//   "<name>.Caption"           text of a QAbstractButton, QLabel or QAction, title of a
//                              QGroupBox or QMenu, tab text of a QTabWidget page, and the
//                              text of every QLabel whose buddy is the widget <name>
//   "<name>.Hint"              tool tip
//   "<name>.Columns[i].Caption" header text of column i of an item view
// where <name> is an objectName of a descendant of the owner (the widgets of a form
// shown inside the owner that has its own TLangForm are left to that one). An empty
// value and a text that reads "-" (a separator) are never changed. A value in double
// quotes is read without them, so it can keep blanks at its ends (" Setting succeed!").
// Afterwards languageChanged(baseName) is emitted; the form's own code reads list keys
// ("cbW1.Text", TextList) there.
//
// The constructor applies the current language once; a form that builds its widgets or
// connects languageChanged afterwards calls Apply() itself.
//
// Threads: user-interface thread only.
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace kw {
class IniFile;
}

namespace kw::ui {

class TLangForm : public QObject {
  Q_OBJECT
 public:
  TLangForm(QWidget* owner, QString section);
  ~TLangForm() override;

  // Reads the current language file and applies it to the owner, then signals.
  void Apply();
  // Value of key in the owner's section; fallback when missing or empty.
  QString Text(const QString& key, const QString& fallback = {}) const;
  // The items of a list key ("cbW1.Text"): the value split at "/", each item without
  // its leading blanks. Empty when the key is missing.
  QStringList TextList(const QString& key) const;
  // kind 1: the owner's section; any other kind: [Message]. Empty when missing.
  QString MessageText(const QString& key, int kind = 0) const;
  // Any section of the current file; empty when missing.
  QString SectionText(const QString& section, const QString& key) const;
  // Fills the menu with one checkable, exclusive action per language (data = position in
  // the list), the current one checked; choosing one selects that language by its
  // display name. The marks follow later changes of the language.
  void FillMenu(QMenu* menu);
  // Development aid: makes sure cn.ini, tw.ini and en.ini exist in the language folder
  // with their [General] and [Message] skeletons, then writes the owner's current texts
  // into its section of the current file. Returns the path written; empty on failure.
  QString CreateDemoIni();

  const QString& Section() const { return section_; }
  QWidget* Owner() const { return owner_; }

 signals:
  void languageChanged(const QString& baseName);

 private:
  void ApplyToOwner();
  // The owner's descendants, without those of a form inside it that has its own
  // TLangForm.
  QList<QObject*> OwnedObjects() const;
  void MarkMenus();

  QWidget* owner_;
  QString section_;
  std::unique_ptr<IniFile> file_;  // the current language file; null when missing
  std::vector<QPointer<QMenu>> menus_;
};

}  // namespace kw::ui
