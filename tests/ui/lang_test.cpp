// The language manager and the language form: the three built-in files as written to
// disk, the choice of the current language (remembered per host program, else the
// system locale), selection re-titling open forms, files of other languages, and the
// mapping of a section's keys onto Qt widgets.
//
// Some cases need a fresh process (the system locale is read once per process, the
// built-in files are written at the first use): the test program runs itself as a child
// with KW_LANG_CHILD set, which prints the current base name and exits.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/ini_file.h"
#include "platform/utf16.h"
#include "ui/app_settings.h"
#include "ui/lang_form.h"
#include "ui/lang_mgr.h"

using kw::IniFile;
using kw::ui::TLangForm;
using kw::ui::TLangMgr;

namespace {

// Whole file contents, or an empty array when the file cannot be opened, so a missing file shows
// up as a failed comparison.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On failure QVERIFY records the error and returns only from this void helper; the calling test
// carries on.
void WriteUtf16(const QString& path, const QString& text) {
  QVERIFY(kw::ui::WriteLanguageFile(path, text));
}

// Hands the raw bytes to IniFile::Parse, which finds the encoding itself. A missing file parses as
// empty bytes.
IniFile Load(const QString& path) {
  const QByteArray b = ReadBytes(path);
  return IniFile::Parse({reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size())});
}

// Runs this program as a child with its own settings and temporary folder; returns what
// it printed: the current base name and the language folder.
QStringList RunChild(const QString& home, const QString& locale) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // KW_LANG_CHILD makes main print and exit instead of running the cases. XDG_CONFIG_HOME gives
  // the child its own settings, and TMPDIR puts the language folder under home. LC_ALL and LANG
  // set the locale, and LANGUAGE and LC_MESSAGES are removed so they cannot override it.
  env.insert("KW_LANG_CHILD", "1");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("TMPDIR", home + "/tmp/");
  env.insert("LC_ALL", locale);
  env.insert("LANG", locale);
  env.remove("LANGUAGE");
  env.remove("LC_MESSAGES");
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationFilePath(), {});
  // A child still running after 60 s yields the single entry <no exit>, which no expected base
  // name matches.
  if (!p.waitForFinished(60000)) return {QStringLiteral("<no exit>")};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n');
}

}  // namespace

// Every case shares the process-wide TLangMgr singleton. Cases that depend on the current language
// select it first, and several end by going back to English.
class LangTest : public QObject {
  Q_OBJECT
 private:
  TLangMgr& mgr_ = TLangMgr::Instance();

  // Cases call this first because the singleton keeps whatever language the previous case left
  // selected.
  void SelectEnglish() {
    mgr_.SelectByValue(kw::ui::en);
    QCOMPARE(mgr_.CurrentBaseName(), QString("en"));
  }

 private slots:
  void initTestCase() {
    // Clears the remembered file for this host program before any case, so a choice stored by an
    // earlier run cannot decide the starting language.
    kw::ui::WriteSetting(TLangMgr::SettingsKeyPath(), kw::ui::HostFileName(), QString());
  }
  // Only the three built-in files, whatever an earlier case (or run) left behind.
  void init() {
    QDir dir(mgr_.Folder());
    for (const QString& f : dir.entryList({"*.ini"}, QDir::Files))
      if (f != "cn.ini" && f != "tw.ini" && f != "en.ini") dir.remove(f);
    // Rebuilds the item list from what remains, so files written by one case (de.ini, xx.ini,
    // yy.ini) are not listed in the next.
    mgr_.ReloadList();
  }

  // Checks that the folder lies under TMPDIR, the key counts per section in en.ini, and the byte
  // form, text and key set of each built-in file.
  void builtInFilesAreUtf16WithTheFullKeyStructure() {
    QVERIFY(mgr_.Folder().startsWith(qEnvironmentVariable("TMPDIR")));
    QVERIFY(mgr_.Folder().endsWith("/KwSDKLanguage/"));
    const QString folder = mgr_.Folder();
    // Expected key counts in en.ini. The other two files must match English key for key in each of
    // these sections.
    const QList<QPair<QString, int>> counts = {{"Message", 30},
                                               {"TFDevSetupDlg", 227},
                                               {"TFDevRecCfg", 20},
                                               {"TFLoginDlg", 5},
                                               {"TFPlayFileDlg", 21},
                                               {"TFPlayRemoteDlg", 9},
                                               {"TFRemoteRecSearchDlg", 20}};
    const IniFile en = Load(folder + "en.ini");
    for (const auto& [section, n] : counts) QCOMPARE(int(en.Keys(section.toStdString()).size()), n);
    const std::vector<std::string> setup = en.Keys("TFDevSetupDlg");
    QCOMPARE(setup.front(), std::string("Caption"));
    // Checking one index in the middle pins the order of the keys, not just their set.
    QCOMPARE(setup[15], std::string("tsNetCfg.Caption"));
    QCOMPARE(setup.back(), std::string("BtnClose.Caption"));

    const QList<QPair<QString, QString>> names = {
        {"en", "English"}, {"cn", "简体中文"}, {"tw", "繁體中文"}};
    for (const auto& [base, display] : names) {
      const QString path = folder + base + ".ini";
      const QByteArray bytes = ReadBytes(path);
      // FF FE is the UTF-16LE byte order mark. An even size means no half code unit is left at the
      // end.
      QVERIFY2(bytes.startsWith("\xFF\xFE"), qPrintable(path));
      QCOMPARE(bytes.size() % 2, 0);
      // The file is the built-in text, as UTF-16 with CR LF line ends.
      QString text = TLangMgr::BuiltInText(base);
      // The built-in text uses LF, and the file on disk has CR LF. So the expected text is
      // converted the same way before it is compared with the file decoded past its two-byte mark.
      text.replace("\n", "\r\n");
      QCOMPARE(
          QString::fromStdString(kw::Utf16LeToUtf8(
              {reinterpret_cast<const uint8_t*>(bytes.constData()) + 2, size_t(bytes.size() - 2)})),
          text);

      const IniFile ini = Load(path);
      QCOMPARE(ini.encoding(), IniFile::Encoding::kUtf16Le);
      QCOMPARE(QString::fromStdString(ini.Read("General", "Language")), display);
      // Every language has exactly the English keys, in the same order, none empty.
      for (const auto& [section, n] : counts) {
        const std::string s = section.toStdString();
        QCOMPARE(ini.Keys(s), en.Keys(s));
        for (const std::string& k : ini.Keys(s))
          QVERIFY2(!ini.Read(s, k).empty(), qPrintable(base + ": " + section + "." + k.c_str()));
      }
    }
  }

  void lookupsGiveTheTextsOfTheCurrentFile() {
    SelectEnglish();
    QWidget w;
    TLangForm lang(&w, "TFRemoteRecSearchDlg");
    // Expected texts are the file's own, spelling and leading blanks included. NoSuchKey shows
    // that a missing key gives empty text.
    const QList<QPair<QString, QString>> messages = {
        {"Connecting", "Connectiong..."},
        {"SetCfgSucceed", " Setting succeed!"},  // blanks kept
        {"Msg_Delete", "Are you sure of delete \"%s\"?"},
        {"Online", "\"%s\" Online"},
        {"UpgradeWaitReboot", "Device writting... , Do not power off, and wait the device reboot!"},
        {"NoSuchKey", ""}};
    for (const auto& [key, text] : messages) QCOMPARE(lang.MessageText(key), text);
    QCOMPARE(lang.MessageText("LblMsg.Caption", 1), QString("Search lastest 100 records"));
    // Text reads the form's own section (TFRemoteRecSearchDlg), SectionText reads any named
    // section, and a fallback replaces a missing key.
    QCOMPARE(lang.Text("cbRecType.Text"), QString("Normal record/Alarm record"));
    QCOMPARE(lang.Text("NoSuchKey", "fallback"), QString("fallback"));
    QCOMPARE(lang.SectionText("TFDevSetupDlg", "TsDiDo.Caption"), QString("DIDO config"));
    QCOMPARE(lang.SectionText("NoSection", "Caption"), QString());

    // The same TLangForm returns the new language's texts as soon as another file is selected,
    // without being re-created.
    mgr_.SelectByValue(kw::ui::cn);
    QCOMPARE(lang.MessageText("AdjustDevTime"),
             QString("如果当前设备已有用户连接，且正在录像，有可能造成已连接用户录像文件出现异常，"
                     "确认吗？"));
    QCOMPARE(lang.Text("cbRecType.Text"), QString("一般录像/警报录像"));
    mgr_.SelectByValue(kw::ui::tw);
    QCOMPARE(lang.Text("Caption"), QString("遠端檔案搜尋"));
    SelectEnglish();
  }

  void selectingRemembersTheChoiceAndRetitlesOpenForms() {
    SelectEnglish();
    // A form bound to TFPlayFileDlg. Selecting a language must emit languageChanged once with the
    // new base name, re-title the window and button, and store the file name under the host
    // program's setting key.
    QWidget form;
    auto* play = new QPushButton("Play", &form);
    play->setObjectName("BtnPlay");
    auto* stop = new QPushButton("-", &form);  // a separator-like text is never re-titled
    stop->setObjectName("BtnStop");
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(play);
    layout->addWidget(stop);
    TLangForm lang(&form, "TFPlayFileDlg");
    QSignalSpy changed(&lang, &TLangForm::languageChanged);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QString("Files player"));
    // Comparing grabs before and after shows the button was repainted, not only given a new text.
    const QImage before = play->grab().toImage();

    mgr_.SelectByValue(kw::ui::tw);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toString(), QString("tw"));
    QCOMPARE(form.windowTitle(), QString("檔案播放器"));
    QCOMPARE(play->text(), QString("播放"));
    QCOMPARE(stop->text(), QString("-"));
    QVERIFY(play->grab().toImage() != before);
    QCOMPARE(kw::ui::ReadSettingText(TLangMgr::SettingsKeyPath(), kw::ui::HostFileName()),
             QString("tw.ini"));
    QCOMPARE(mgr_.CurrentValue(), 1);
    QCOMPARE(mgr_.CurrentFilePath(), mgr_.Folder() + "tw.ini");

    // The choice outlives a reload of the list, whatever the system language.
    mgr_.ReloadList(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(mgr_.CurrentValue(), 1);

    // An unknown value keeps the language but still re-applies the forms.
    form.setWindowTitle("changed by hand");
    // The spy count rises to 2 and the title set by hand is replaced again, while the current
    // value and the stored tw.ini stay.
    mgr_.SelectByValue(7);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(mgr_.CurrentValue(), 1);
    QCOMPARE(form.windowTitle(), QString("檔案播放器"));
    QCOMPARE(kw::ui::ReadSettingText(TLangMgr::SettingsKeyPath(), kw::ui::HostFileName()),
             QString("tw.ini"));

    // Selecting by display name has the same effect as selecting by value and restores the English
    // button text.
    mgr_.SelectByName("English");
    QCOMPARE(play->text(), QString("Play"));
    QCOMPARE(changed.last().at(0).toString(), QString("en"));
  }

  void theSystemLocaleDecidesWithoutARememberedChoice() {
    // Each locale runs in a fresh child with an empty home of its own, because the system locale
    // is read once per process and no remembered choice may interfere. zh_HK maps to tw; de_DE and
    // C fall back to en.
    const QList<QPair<QString, QString>> cases = {{"en_US.UTF-8", "en"}, {"zh_CN.UTF-8", "cn"},
                                                  {"zh_TW.UTF-8", "tw"}, {"zh_HK.UTF-8", "tw"},
                                                  {"de_DE.UTF-8", "en"}, {"C", "en"}};
    for (const auto& [locale, base] : cases) {
      QTemporaryDir home;
      QVERIFY(home.isValid());
      QCOMPARE(RunChild(home.path(), locale).value(0), base);
    }
    // Passing a QLocale directly lets script and region be tested. An explicit script decides:
    // Traditional in Singapore gives tw, Simplified in Hong Kong gives cn. Without a script, the
    // region decides: Macao gives tw, Singapore cn.
    const QList<QPair<QLocale, QString>> locales = {
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Singapore), "tw"},
        {QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::HongKong), "cn"},
        {QLocale(QLocale::Chinese, QLocale::Macao), "tw"},
        {QLocale(QLocale::Chinese, QLocale::Singapore), "cn"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "en"}};
    for (const auto& [locale, base] : locales)
      QCOMPARE(kw::ui::SystemLanguageBaseName(locale), base);
  }

  // Programs that start together write the same files at once: each one finds complete
  // files and nothing is left behind but the three files.
  void processesStartingTogetherFindCompleteFiles() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    std::vector<std::unique_ptr<QProcess>> children;
    // All six children start before any is awaited, so their first uses, which write the built-in
    // files, overlap.
    for (int i = 0; i < 6; ++i) {
      auto p = std::make_unique<QProcess>();
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("KW_LANG_CHILD", "1");
      env.insert("XDG_CONFIG_HOME", home.path() + "/config");
      // TMPDIR is the home itself here, so the shared folder is home/KwSDKLanguage.
      env.insert("TMPDIR", home.path());
      env.insert("LC_ALL", "zh_CN.UTF-8");
      env.remove("LANGUAGE");
      p->setProcessEnvironment(env);
      p->start(QCoreApplication::applicationFilePath(), {});
      children.push_back(std::move(p));
    }
    for (auto& p : children) {
      QVERIFY(p->waitForFinished(60000));
      QCOMPARE(QString::fromUtf8(p->readAllStandardOutput()).split('\n').value(0), QString("cn"));
    }
    QDir dir(home.path() + "/KwSDKLanguage");
    // Exactly the three files may remain, with no temporary or partial leftovers, and each must
    // match byte for byte the file this process wrote.
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name), QStringList({"cn.ini", "en.ini", "tw.ini"}));
    for (const QString& f : dir.entryList(QDir::Files))
      QCOMPARE(ReadBytes(dir.filePath(f)), ReadBytes(mgr_.Folder() + f));
  }

  // A language folder that another user made in the shared temporary folder is not
  // read: that user would choose the texts. The user's own folder stands in.
  void aFolderOfAnotherUserIsNotUsed() {
    // Changing a folder's owner needs root; for other users the case is skipped.
    if (::geteuid() != 0) QSKIP("making a folder of another user needs root");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString theirs = home.path() + "/tmp/KwSDKLanguage";
    QVERIFY(QDir().mkpath(theirs));
    WriteUtf16(theirs + "/fake.ini", "[General]\nLanguage=Fake\n");
    // The folder is given to another user id and left readable but not writable by us, so only its
    // owner is a reason to reject it.
    QVERIFY(::chown(qPrintable(theirs), 65534, 65534) == 0);
    QVERIFY(::chmod(qPrintable(theirs), 0755) == 0);
    const QStringList out = RunChild(home.path(), "zh_TW.UTF-8");
    QCOMPARE(out.value(0), QString("tw"));
    // The child's own folder is the usual name with -<effective uid> appended. It gets the three
    // built-in files, while the foreign folder still holds only fake.ini.
    const QString own = QString("%1/tmp/KwSDKLanguage-%2/").arg(home.path()).arg(::geteuid());
    QCOMPARE(out.value(1), own);
    QCOMPARE(QDir(own).entryList(QDir::Files, QDir::Name),
             QStringList({"cn.ini", "en.ini", "tw.ini"}));
    QCOMPARE(QDir(theirs).entryList(QDir::Files), QStringList({"fake.ini"}));

    // Our own folder of the usual name is used as it is.
    QTemporaryDir home2;
    // The second output line is the folder the child used, with a trailing slash.
    QCOMPARE(RunChild(home2.path(), "C").value(1), home2.path() + "/tmp/KwSDKLanguage/");
  }

  // A file of another language, and the mapping of keys onto every kind of control.
  void aForeignFileIsListedAndAppliedToEveryKindOfControl() {
    SelectEnglish();
    const QString de = mgr_.Folder() + "de.ini";
    // Keys under TFTestForm cover each kind of control built below. TFInnerForm gives the nested
    // form a BtnA of its own.
    WriteUtf16(de,
               "[General]\nLanguage=Deutsch\n"
               "[TFTestForm]\n"
               "Caption=Testformular\n"
               "BtnA.Caption=Knopf\nBtnA.Hint=Ein Knopf\n"
               "ChkB.Caption=Kästchen\n"
               "LblC.Caption=Beschriftung\n"
               "gbD.Caption=Gruppe\n"
               "tsPage2.Caption=Seite zwei\n"
               "lvE.Columns[0].Caption=Name\nlvE.Columns[1].Caption=Größe\n"
               "EdtF.Caption=Benutzer\n"
               "mMenu.Caption=Datei\nmOpen.Caption=Öffnen\nmOpen.Hint=Datei öffnen\n"
               "N1.Caption=Trenner\nBtnSep.Caption=Strich\nN2.Caption=Strich\n"
               "BtnEmpty.Caption=\nBtnEmpty.Hint=\n"
               "cbList.Text=eins/ zwei/  drei vier\n"
               "[TFInnerForm]\n"
               "BtnA.Caption=Innen\n");
    WriteUtf16(mgr_.Folder() + "xx.ini", "[Message]\nA=B\n");          // no [General]: not listed
    WriteUtf16(mgr_.Folder() + "yy.ini", "[General]\nrem nothing\n");  // no name
    mgr_.ReloadList();
    const auto& items = mgr_.Items();
    // Five items: the three built-ins, de, and yy.ini, which has a General section but no Language
    // name and so is listed as <Unknown>. xx.ini has no General section and is left out.
    QCOMPARE(int(items.size()), 5);
    const QStringList names = mgr_.DisplayNames();
    // Here the names come in the order of the base names (cn, de, en, tw, yy), not sorted by
    // display name.
    QCOMPARE(names, QStringList({"简体中文", "Deutsch", "English", "繁體中文", "<Unknown>"}));
    // Files that are not built in carry value -1; the built-ins keep their fixed values.
    QCOMPARE(items[1].value, -1);
    QCOMPARE(items[1].baseName, QString("de"));
    QCOMPARE(items[1].fileName, QString("de.ini"));
    QCOMPARE(items[2].value, int(kw::ui::en));

    QWidget form;
    auto* a = new QPushButton("a", &form);
    a->setObjectName("BtnA");
    auto* b = new QCheckBox("b", &form);
    b->setObjectName("ChkB");
    auto* c = new QLabel("c", &form);
    c->setObjectName("LblC");
    auto* d = new QGroupBox("d", &form);
    d->setObjectName("gbD");
    auto* tabs = new QTabWidget(&form);
    auto* page1 = new QWidget;
    page1->setObjectName("tsPage1");
    auto* page2 = new QWidget;
    page2->setObjectName("tsPage2");
    tabs->addTab(page1, "one");
    tabs->addTab(page2, "two");
    auto* e = new QTreeWidget(&form);
    e->setObjectName("lvE");
    e->setHeaderLabels({"name", "size", "date"});
    auto* f = new QLineEdit(&form);
    f->setObjectName("EdtF");
    auto* fLabel = new QLabel("user", &form);
    // A line edit has no caption. Its EdtF.Caption goes to the label that names it as buddy, and
    // the edit's own text stays empty.
    fLabel->setBuddy(f);
    auto* menu = new QMenu("file", &form);
    menu->setObjectName("mMenu");
    QAction* open = menu->addAction("open");
    open->setObjectName("mOpen");
    // N1 is a real separator; N2 and BtnSep are dashes. Their Caption keys exist in de.ini, but
    // all three must be left unchanged.
    QAction* sep = menu->addSeparator();
    sep->setObjectName("N1");
    QAction* dashAction = menu->addAction("-");  // a separator written as a text
    dashAction->setObjectName("N2");
    auto* dash = new QPushButton("-", &form);
    dash->setObjectName("BtnSep");
    // BtnEmpty has empty Caption and Hint values in de.ini, which must not clear the text and tool
    // tip it already has.
    auto* empty = new QPushButton("keep", &form);
    empty->setObjectName("BtnEmpty");
    empty->setToolTip("keep tip");
    // A form inside the form, with texts of its own and a button of the same name.
    auto* inner = new QWidget(&form);
    auto* innerButton = new QPushButton("inner", inner);
    innerButton->setObjectName("BtnA");
    // The inner button has the same object name, BtnA, and must take its text from TFInnerForm,
    // not from the outer TFTestForm.
    auto* innerLang = new TLangForm(inner, "TFInnerForm");
    TLangForm lang(&form, "TFTestForm");
    QCOMPARE(form.windowTitle(), QString());  // English has no such section

    mgr_.SelectByValue(-1);  // names no file, not the first foreign one
    QCOMPARE(mgr_.CurrentBaseName(), QString("en"));
    mgr_.SelectByName("Deutsch");
    QCOMPARE(mgr_.CurrentValue(), -1);
    QCOMPARE(mgr_.CurrentBaseName(), QString("de"));
    QCOMPARE(kw::ui::ReadSettingText(TLangMgr::SettingsKeyPath(), kw::ui::HostFileName()),
             QString("de.ini"));
    QCOMPARE(form.windowTitle(), QString("Testformular"));
    QCOMPARE(a->text(), QString("Knopf"));
    QCOMPARE(a->toolTip(), QString("Ein Knopf"));
    QCOMPARE(b->text(), QString("Kästchen"));
    QCOMPARE(c->text(), QString("Beschriftung"));
    QCOMPARE(d->title(), QString("Gruppe"));
    // tsPage1 has no key, so the first tab keeps "one". Likewise the third header column keeps
    // "date".
    QCOMPARE(tabs->tabText(0), QString("one"));
    QCOMPARE(tabs->tabText(1), QString("Seite zwei"));
    QCOMPARE(e->headerItem()->text(0), QString("Name"));
    QCOMPARE(e->headerItem()->text(1), QString("Größe"));
    QCOMPARE(e->headerItem()->text(2), QString("date"));
    QCOMPARE(fLabel->text(), QString("Benutzer"));
    QCOMPARE(f->text(), QString());
    QCOMPARE(menu->title(), QString("Datei"));
    QCOMPARE(open->text(), QString("Öffnen"));
    QCOMPARE(open->toolTip(), QString("Datei öffnen"));
    QVERIFY(sep->isSeparator());
    QCOMPARE(sep->text(), QString());
    QCOMPARE(dash->text(), QString("-"));
    QCOMPARE(dashAction->text(), QString("-"));
    QCOMPARE(empty->text(), QString("keep"));
    QCOMPARE(empty->toolTip(), QString("keep tip"));
    QCOMPARE(innerButton->text(), QString("Innen"));
    QCOMPARE(innerLang->Text("BtnA.Caption"), QString("Innen"));
    // TextList splits at '/' and trims blanks around each item; a blank inside an item stays.
    QCOMPARE(lang.TextList("cbList.Text"), QStringList({"eins", "zwei", "drei vier"}));
    QCOMPARE(lang.TextList("NoSuchKey"), QStringList());

    // The choice of a foreign file is remembered like any other.
    mgr_.ReloadList();
    QCOMPARE(mgr_.CurrentBaseName(), QString("de"));
    QCOMPARE(mgr_.CurrentFilePath(), de);

    // A remembered file that is gone leaves no current item.
    QVERIFY(QFile::remove(de));
    mgr_.ReloadList();
    QCOMPARE(mgr_.CurrentValue(), -1);
    QCOMPARE(mgr_.CurrentFilePath(), QString());
    // The base name stays de while the value and path are empty. Apply then finds no texts, so
    // message lookups give empty strings and controls keep what they showed.
    QCOMPARE(mgr_.CurrentBaseName(), QString("de"));
    lang.Apply();
    QCOMPARE(lang.MessageText("Connecting"), QString());
    QCOMPARE(a->text(), QString("Knopf"));  // left as it was
  }

  void theLanguageMenuSelectsAndFollowsTheLanguage() {
    SelectEnglish();
    QWidget form;
    TLangForm lang(&form, "TFPlayFileDlg");
    QMenu menu;
    // FillMenu adds one checkable action per display name, in the same order, to an exclusive
    // group.
    lang.FillMenu(&menu);
    const QList<QAction*> actions = menu.actions();
    QCOMPARE(actions.size(), 3);
    QStringList texts;
    for (QAction* a : actions) {
      QVERIFY(a->isCheckable());
      QVERIFY(a->actionGroup() && a->actionGroup()->isExclusive());
      texts << a->text();
    }
    QCOMPARE(texts, mgr_.DisplayNames());
    // Lists the texts of the checked actions; exactly one should be checked at a time.
    auto checked = [&] {
      QStringList on;
      for (QAction* a : menu.actions())
        if (a->isChecked()) on << a->text();
      return on;
    };
    QCOMPARE(checked(), QStringList({"English"}));

    actions[2]->trigger();  // 繁體中文
    QCOMPARE(mgr_.CurrentValue(), int(kw::ui::tw));
    QCOMPARE(form.windowTitle(), QString("檔案播放器"));
    QCOMPARE(checked(), QStringList({"繁體中文"}));

    mgr_.SelectByValue(kw::ui::cn);  // chosen elsewhere: the mark follows
    QCOMPARE(checked(), QStringList({"简体中文"}));
    SelectEnglish();
  }

  // CreateDemoIni writes the form's current texts into the current language file and returns its
  // path; keys already in the file stay.
  void demoFilesTakeTheFormsCurrentTexts() {
    SelectEnglish();
    QWidget form;
    form.setWindowTitle("Demo form");
    auto* button = new QPushButton("Press", &form);
    button->setObjectName("BtnPress");
    button->setToolTip("Press it");
    auto* tree = new QTreeWidget(&form);
    tree->setObjectName("lvDemo");
    tree->setHeaderLabels({"First", "Second"});
    TLangForm lang(&form, "TFDemoForm");
    const QString path = lang.CreateDemoIni();
    // English is current, so the demo texts go into en.ini.
    QCOMPARE(path, mgr_.Folder() + "en.ini");
    const IniFile ini = Load(path);
    QCOMPARE(ini.encoding(), IniFile::Encoding::kUtf16Le);
    QCOMPARE(ini.Read("TFDemoForm", "Caption"), std::string("Demo form"));
    QCOMPARE(ini.Read("TFDemoForm", "BtnPress.Caption"), std::string("Press"));
    QCOMPARE(ini.Read("TFDemoForm", "BtnPress.Hint"), std::string("Press it"));
    QCOMPARE(ini.Read("TFDemoForm", "lvDemo.Columns[1].Caption"), std::string("Second"));
    QVERIFY(ini.Get("Message", "Msg1"));
    QCOMPARE(ini.Read("Message", "Connecting"), std::string("Connectiong..."));  // kept
    QCOMPARE(ini.Read("General", "Language"), std::string("English"));

    // A missing file is made afresh as a skeleton.
    const QString cn = mgr_.Folder() + "cn.ini";
    // With cn.ini removed, the same call rebuilds it as a skeleton holding only General.Language
    // and Message.Msg1, and still returns the en.ini path.
    QVERIFY(QFile::remove(cn));
    QCOMPARE(lang.CreateDemoIni(), path);
    const IniFile skeleton = Load(cn);
    QVERIFY(ReadBytes(cn).startsWith("\xFF\xFE"));
    QCOMPARE(skeleton.Sections(), std::vector<std::string>({"General", "Message"}));
    QCOMPARE(skeleton.Read("General", "Language"), std::string("简体中文"));
    QCOMPARE(skeleton.Keys("Message"), std::vector<std::string>({"Msg1"}));
    // Puts the full built-in Chinese text back so later cases and runs find the complete file.
    QVERIFY(kw::ui::WriteLanguageFile(cn, TLangMgr::BuiltInText("cn")));
  }
};

// QApplication is created in both modes. In a child, the first use of the singleton picks the
// language and writes the built-in files, and the base name and folder are printed on two lines
// for RunChild to read. Otherwise the cases run.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("KW_LANG_CHILD")) {
    std::printf("%s\n%s\n", TLangMgr::Instance().CurrentBaseName().toUtf8().constData(),
                TLangMgr::Instance().Folder().toUtf8().constData());
    return 0;
  }
  LangTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "lang_test.moc"
