// The login dialog: OK closes it only with a user name and a password (blanks alone do
// not count), Cancel rejects, the focus starts where the user has to type, the edits are
// limited and masked, and the texts follow the language.
#include "ui/login_dlg.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ui/lang_mgr.h"

using kw::ui::TFLoginDlg;
using kw::ui::TLangMgr;

// Qt Test runs each private slot of this class as a separate test case, and runs init before every
// one of them; the helpers in the private section are plain static functions and are not run as
// tests.
class LoginDlgTest : public QObject {
  Q_OBJECT
 private:
  // Looks a button up by its object name; a missing name gives a null pointer that the caller
  // dereferences unchecked.
  static QPushButton* Button(TFLoginDlg& d, const char* name) {
    return d.findChild<QPushButton*>(name);
  }
  static QLineEdit* Edit(TFLoginDlg& d, const char* name) { return d.findChild<QLineEdit*>(name); }
  // Counts visible top-level widgets, so that a message box raised by the dialog would show up as
  // one window more than expected.
  static int VisibleWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) ++n;
    return n;
  }

 private slots:
  // Resets the language to English before every case, because textsFollowTheLanguage switches it
  // and each case expects English texts.
  void init() { TLangMgr::Instance().SelectByValue(kw::ui::en); }

  // Rows of the table: a name of spaces only or a password of a space and a tab must be refused
  // just like empty ones.
  void okNeedsANameAndAPassword_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("both") << "admin"
                          << "secret" << true;
    QTest::newRow("no name") << ""
                             << "secret" << false;
    QTest::newRow("blank name") << "   "
                                << "secret" << false;
    QTest::newRow("no password") << "admin"
                                 << "" << false;
    QTest::newRow("blank password") << "admin"
                                    << " \t" << false;
  }
  void okNeedsANameAndAPassword() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    TFLoginDlg d;
    // Sets the values through the Qt property system, which also tests that UserName and Password
    // are exposed as properties.
    d.setProperty("UserName", name);
    d.setProperty("Password", password);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::mouseClick(Button(d, "BtnOK"), Qt::LeftButton);
    QCOMPARE(d.isVisible(), !accepted);
    QCOMPARE(d.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // Accepted leaves 0 visible windows; refused leaves 1, the dialog itself, so no warning box
    // was opened in either case.
    QCOMPARE(VisibleWindows(), accepted ? 0 : 1);  // no message box either way
    // The values come back exactly as given, not trimmed, e.g. "   " is still "   " after a
    // refused OK.
    QCOMPARE(d.property("UserName").toString(), name);
    QCOMPARE(d.UserName(), name);
    QCOMPARE(d.Password(), password);
  }

  // Two dialogs, because the first one is closed by Cancel and cannot be reused to test that
  // Return accepts.
  void enterPressesOkAndCancelRejects() {
    TFLoginDlg d;
    d.SetUserName("admin");
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Return reaches OK as the default button; with the password empty the dialog must stay open.
    QTest::keyClick(&d, Qt::Key_Return);  // no password yet: stays
    QVERIFY(d.isVisible());
    d.SetPassword("pw");
    QTest::mouseClick(Button(d, "BtnCancel"), Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));

    TFLoginDlg e;
    e.SetUserName("admin");
    e.SetPassword("pw");
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QTest::keyClick(&e, Qt::Key_Return);
    QVERIFY(!e.isVisible());
    QCOMPARE(e.result(), int(QDialog::Accepted));
  }

  void focusGoesWhereTheUserMustType_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("focus");
    QTest::newRow("nothing filled") << ""
                                    << ""
                                    << "EdtUserName";
    QTest::newRow("name filled") << "admin"
                                 << ""
                                 << "EdtPassword";
    QTest::newRow("only password") << ""
                                   << "pw"
                                   << "EdtUserName";
  }
  // Waits for the window to be active because only an active window hands out keyboard focus;
  // focus may be set after show, hence the polling for up to 5000 ms.
  void focusGoesWhereTheUserMustType() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, focus);
    TFLoginDlg d;
    d.SetUserName(name);
    d.SetPassword(password);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QTRY_VERIFY_WITH_TIMEOUT(d.focusWidget() != nullptr, 5000);
    QCOMPARE(d.focusWidget()->objectName(), focus);
    QCOMPARE(QApplication::focusWidget(), d.focusWidget());
  }

  void editsAreLimitedAndThePasswordMasked() {
    TFLoginDlg d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Types 25 characters into each edit; only the first 20 are kept, and the masked password
    // shows 20 asterisks.
    QTest::keyClicks(Edit(d, "EdtUserName"), QString(25, 'u'));
    QTest::keyClicks(Edit(d, "EdtPassword"), QString(25, 'p'));
    QCOMPARE(d.UserName(), QString(20, 'u'));
    QCOMPARE(d.Password(), QString(20, 'p'));
    QCOMPARE(Edit(d, "EdtPassword")->displayText(), QString(20, '*'));
  }

  void textsFollowTheLanguage() {
    TFLoginDlg d;
    // Finds a label by its buddy edit rather than by name, and returns an empty string when none
    // is tied to that edit.
    auto label = [&](const char* edit) {
      for (QLabel* l : d.findChildren<QLabel*>())
        if (l->buddy() == Edit(d, edit)) return l->text();
      return QString();
    };
    QCOMPARE(d.windowTitle(), QString("Login"));
    QCOMPARE(label("EdtUserName"), QString("UserName"));
    QCOMPARE(label("EdtPassword"), QString("Password"));
    QCOMPARE(Button(d, "BtnOK")->text(), QString("OK"));
    QCOMPARE(Button(d, "BtnCancel")->text(), QString("Cancel"));
    // The language is switched while the dialog is open, so the texts must update on a dialog that
    // already exists.
    d.show();
    TLangMgr::Instance().SelectByValue(kw::ui::cn);
    QCOMPARE(d.windowTitle(), QString("登录"));
    QCOMPARE(label("EdtUserName"), QString("用户名"));
    QCOMPARE(label("EdtPassword"), QString("密码"));
    QCOMPARE(Button(d, "BtnOK")->text(), QString("确定"));
    QCOMPARE(Button(d, "BtnCancel")->text(), QString("取消"));
    // Restores English for any code that runs after this case.
    TLangMgr::Instance().SelectByValue(kw::ui::en);
  }
};

QTEST_MAIN(LoginDlgTest)
#include "login_dlg_test.moc"
