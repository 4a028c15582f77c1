#pragma once
// TFLoginDlg: asks for a user name and a password before a device is connected.
// OK (the default button) closes the dialog accepted only when both trimmed texts are
// non-empty; otherwise it stays open without a message. Cancel rejects. Both edits take
// at most 20 characters; the password shows as "*". On showing, the focus goes to the
// user name when it is empty, else to the password when that is empty.
//
// Texts come from the [TFLoginDlg] section of the current language file.
//
// Threads: user-interface thread only.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QLabel;

namespace kw::ui {

class TLangForm;

class TFLoginDlg : public QDialog {
  Q_OBJECT
  Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
  Q_PROPERTY(QString Password READ Password WRITE SetPassword)
 public:
  static constexpr int kMaxLength = 20;

  explicit TFLoginDlg(QWidget* parent = nullptr);

  QString UserName() const;
  void SetUserName(const QString& name);
  QString Password() const;
  void SetPassword(const QString& password);

  TLangForm* LangForm() const { return lang_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void TryAccept();

  QLineEdit* userName_;
  QLineEdit* password_;
  QPushButton* ok_;
  QPushButton* cancel_;
  TLangForm* lang_;
};

}  // namespace kw::ui
