/*
 * Builds the login dialog in code: two length-limited edits with labels in a form layout, OK and
 * Cancel in a button box, and a TLangForm created last under the section name "TFLoginDlg". The
 * only way to accept is OK (or Enter) through TryAccept, which requires both fields to be filled.
 * showEvent places the focus on the first empty field.
 */
#include "ui/login_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/lang_form.h"
#include "ui/ui_application.h"

namespace kw::ui {

TFLoginDlg::TFLoginDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FLoginDlg"));
  setWindowTitle(QStringLiteral("Login"));
  setWindowIcon(HostIcon());

  userName_ = new QLineEdit(this);
  userName_->setObjectName(QStringLiteral("EdtUserName"));
  userName_->setMaxLength(kMaxLength);
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("EdtPassword"));
  password_->setMaxLength(kMaxLength);
  password_->setEchoMode(QLineEdit::Password);
  // The style sheet sets the character that Password echo mode draws.
  password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"

  auto* userLabel = new QLabel(QStringLiteral("UserName"), this);
  userLabel->setObjectName(QStringLiteral("LblUserName"));
  auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
  passwordLabel->setObjectName(QStringLiteral("LblPassword"));
  // Through the buddy link, a label's mnemonic moves the focus to its edit.
  userLabel->setBuddy(userName_);  // the labels carry the edits' captions
  passwordLabel->setBuddy(password_);
  auto* form = new QFormLayout;
  form->addRow(userLabel, userName_);
  form->addRow(passwordLabel, password_);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("BtnOK"));
  // As the default button, OK also answers Enter, which also goes through TryAccept.
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("BtnCancel"));
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(ok_, QDialogButtonBox::AcceptRole);
  buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
  // The box's accepted signal is not connected, so an AcceptRole click reaches accept only through
  // TryAccept.
  connect(ok_, &QPushButton::clicked, this, &TFLoginDlg::TryAccept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // The TLangForm is created after every child widget exists.
  lang_ = new TLangForm(this, QStringLiteral("TFLoginDlg"));
}

QString TFLoginDlg::UserName() const {
  return userName_->text();
}

void TFLoginDlg::SetUserName(const QString& name) {
  userName_->setText(name);
}

QString TFLoginDlg::Password() const {
  return password_->text();
}

void TFLoginDlg::SetPassword(const QString& password) {
  password_->setText(password);
}

void TFLoginDlg::TryAccept() {
  // A field holding only spaces counts as empty, yet UserName and Password still return the
  // untrimmed text.
  if (userName_->text().trimmed().isEmpty() || password_->text().trimmed().isEmpty()) return;
  accept();
}

void TFLoginDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // With both fields filled, the focus stays wherever Qt placed it.
  if (userName_->text().isEmpty())
    userName_->setFocus();
  else if (password_->text().isEmpty())
    password_->setFocus();
}

}  // namespace kw::ui
