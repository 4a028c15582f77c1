// The record search dialog against kwsim's record server: a list that comes in two
// packets, the buttons that follow the selection, downloads by HTTP and by TFTP (and
// one that fails) with their gauge, the download folder opened, the player started
// without seeking when the server is the device, and KwMgr_SearchPlay's lists.
#include "ui/remote_search_dlg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <csignal>
#include <filesystem>

#include "kwsdk/kwsdk_ui.h"
#include "support/free_port.h"
#include "ui/lang_mgr.h"
#include "ui/play_remote_dlg.h"
#include "ui/remote_session.h"
#include "ui/support/rec_sim.h"

using kw::ui::RemoteSession;
using kw::ui::TFPlayRemoteDlg;
using kw::ui::TFRemoteRecSearchDlg;
namespace fs = std::filesystem;

// Receives the URLs the dialog asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // URLs in the order they were handed over; one click should add exactly one.
  QList<QUrl> urls;
 public slots:
  // Must be a slot because setUrlHandler calls it by the name "open".
  void open(const QUrl& url) { urls << url; }
};

class RemoteSearchDlgTest : public QObject {
  Q_OBJECT
 private:
  // The record server, started once for all cases in initTestCase.
  std::unique_ptr<kw::test::RecSim> sim_;

  // A session on the loopback address with the simulator's ports; the device argument lets a case
  // name a device that differs from the server, e.g. 127.0.0.2.
  RemoteSession Session(const QString& device = QStringLiteral("127.0.0.1")) const {
    RemoteSession s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = sim_->RecPort();
    s.user = s.password = QStringLiteral("admin");
    s.devices = {device};
    s.language = 2;  // English
    s.httpPort = sim_->HttpPort();
    return s;
  }
  // Finds a child of type W by object name, or null.
  template <class W>
  static W* Child(QWidget& dlg, const char* name) {
    return dlg.findChild<W*>(QLatin1String(name));
  }
  // Searches and waits for the list.
  static bool Search(TFRemoteRecSearchDlg& dlg) {
    // The spy is made before the click so that it is already connected when the search starts;
    // wait returns false after 30000 ms without the signal.
    QSignalSpy done(&dlg, &TFRemoteRecSearchDlg::searchFinished);
    Child<QPushButton>(dlg, "BtnSearch")->click();
    return done.wait(30000);
  }
  // Matches column 1, the file path, and returns the first such row or nullptr.
  static QTreeWidgetItem* RowNamed(QTreeWidget* lv, const QString& name) {
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
      if (lv->topLevelItem(i)->text(1) == name) return lv->topLevelItem(i);
    return nullptr;
  }
  // Runs fn on the modal dialog of type T once one is shown (the caller then opens it).
  template <class T, class F>
  static void WhenModal(QObject* context, F fn) {
    // Polls every 50 ms by scheduling itself again until the active modal widget is a T. Because a
    // modal dialog blocks its caller in its own event loop, this must be set up before the opening
    // call. Passing context as the receiver drops the timer if context is destroyed. If no such
    // modal ever appears, it keeps polling.
    QTimer::singleShot(50, context, [context, fn] {
      if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()))
        fn(w);
      else
        WhenModal<T>(context, fn);
    });
  }
  struct Downloaded {
    bool ended = false;
    bool ok = false;
    // True by default, so that a download that ends before the check (Downloading() already false)
    // is not counted against the busy look.
    bool busyLooked = true;  // while running: gauge shown, list and buttons off
    bool recovered = false;  // afterwards: gauge hidden, list and buttons back
  };
  // Selects the row of name, downloads it and waits for the end.
  static Downloaded Download(TFRemoteRecSearchDlg& dlg, const QString& name) {
    Downloaded d;
    auto* lv = Child<QTreeWidget>(dlg, "lv");
    QTreeWidgetItem* row = RowNamed(lv, name);
    // An unknown name returns with ended false, so the caller's check fails.
    if (!row) return d;
    lv->setCurrentItem(row);
    QSignalSpy done(&dlg, &TFRemoteRecSearchDlg::downloadFinished);
    Child<QPushButton>(dlg, "BtnDownload")->click();
    // The busy state is only checked while the download is still running.
    if (dlg.Downloading())
      d.busyLooked = Child<QProgressBar>(dlg, "pb")->isVisibleTo(&dlg) && !lv->isEnabled() &&
                     !Child<QPushButton>(dlg, "BtnPlay")->isEnabled();
    d.ended = done.wait(60000);
    if (!d.ended) return d;
    // The first argument of the first emission carries the success flag.
    d.ok = done.front().front().toBool();
    d.recovered = !Child<QProgressBar>(dlg, "pb")->isVisibleTo(&dlg) && lv->isEnabled() &&
                  Child<QPushButton>(dlg, "BtnDownload")->isEnabled();
    return d;
  }

 private slots:
  void initTestCase() {
    sim_ = std::make_unique<kw::test::RecSim>(20);
    QVERIFY2(sim_->Ready(), sim_->Output().c_str());
  }

  void aListOfTwoPacketsIsNumberedDownAndFollowsTheSelection() {
    TFRemoteRecSearchDlg dlg(Session());
    auto* lv = Child<QTreeWidget>(dlg, "lv");
    auto* play = Child<QPushButton>(dlg, "BtnPlay");
    auto* download = Child<QPushButton>(dlg, "BtnDownload");
    // Six columns, the last headed "Timelen"; the channel box offers 32 entries.
    QCOMPARE(lv->columnCount(), 6);
    QCOMPARE(lv->headerItem()->text(5), QStringLiteral("Timelen"));
    QCOMPARE(Child<QComboBox>(dlg, "cbRecType")->count(), 2);
    QCOMPARE(Child<QComboBox>(dlg, "cbDevChl")->count(), 32);
    QVERIFY(!Child<QProgressBar>(dlg, "pb")->isVisibleTo(&dlg));

    QVERIFY(Search(dlg));
    QCOMPARE(lv->topLevelItemCount(), 20);
    // Rows are numbered downwards and right-aligned to three characters: the first of 20 rows
    // reads " 20", the last "  1".
    QCOMPARE(lv->topLevelItem(0)->text(0), QStringLiteral(" 20"));
    QCOMPARE(lv->topLevelItem(19)->text(0), QStringLiteral("  1"));
    QTreeWidgetItem* first = RowNamed(lv, QStringLiteral("/ch0/f00.ra2"));
    QVERIFY(first);
    // 19 characters, i.e. a full date and time with seconds.
    QCOMPARE(first->text(3).size(), 19);  // yyyy-MM-dd hh:nn:ss
    QVERIFY(first->text(2).endsWith(QStringLiteral(" M")));
    QVERIFY(!first->text(5).isEmpty());
    QTreeWidgetItem* live = RowNamed(lv, QStringLiteral("/ch0/live.ra2"));
    QVERIFY(live);
    QCOMPARE(live->text(4), QStringLiteral("Recording"));
    // A file still being recorded shows "Recording" as its state and no time length.
    QCOMPARE(live->text(5), QString());

    // Play and Download are enabled only while a row is selected.
    QVERIFY(!play->isEnabled() && !download->isEnabled());
    lv->setCurrentItem(first);
    QVERIFY(play->isEnabled() && download->isEnabled());
    lv->clearSelection();
    QVERIFY(!play->isEnabled() && !download->isEnabled());

    // A second search starts from an empty list and lists the same again.
    QVERIFY(Search(dlg));
    QCOMPARE(lv->topLevelItemCount(), 20);
  }

  void aFailedSearchLeavesTheListEmptyAndSaysWhy() {
    RemoteSession s = Session();
    s.password = QStringLiteral("wrong");
    TFRemoteRecSearchDlg dlg(s);
    QVERIFY(Search(dlg));
    QCOMPARE(Child<QTreeWidget>(dlg, "lv")->topLevelItemCount(), 0);
    QVERIFY(Child<QLabel>(dlg, "LblMsg")->text().contains(QStringLiteral("refused")));
  }

  // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
  // kernel completes connections through the listen backlog, but nothing ever accepts or answers
  // them, so the login waits.
  void closingTheDialogCancelsASearchThatWaits() {
    // A server that takes connections (the kernel's backlog) and never answers.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0);
    RemoteSession s = Session();
    s.port = ntohs(a.sin_port);
    TFRemoteRecSearchDlg dlg(s);
    QSignalSpy done(&dlg, &TFRemoteRecSearchDlg::searchFinished);
    Child<QPushButton>(dlg, "BtnSearch")->click();
    QVERIFY(dlg.Searching());
    QVERIFY(!Child<QPushButton>(dlg, "BtnSearch")->isEnabled());
    // The cancel must end the search at once, so Searching() is false right after reject.
    dlg.reject();  // the login's wait ends by the cancel, not by its time-out
    QVERIFY(!dlg.Searching());
    // searchFinished is still emitted after a cancel, and the Search button becomes usable again.
    QVERIFY(done.wait(10000));
    QCOMPARE(Child<QLabel>(dlg, "LblMsg")->text(), QStringLiteral("Search failed: cancelled"));
    QVERIFY(Child<QPushButton>(dlg, "BtnSearch")->isEnabled());
    ::close(fd);
  }

  void aDownloadFromTheDeviceFillsItsGaugeAndLandsInTheDownloadFolder() {
    TFRemoteRecSearchDlg dlg(Session());
    dlg.show();
    QVERIFY(Search(dlg));
    const Downloaded d = Download(dlg, QStringLiteral("/ch0/f00.ra2"));
    QVERIFY(d.ended && d.ok);
    QVERIFY(d.busyLooked && d.recovered);
    auto* pb = Child<QProgressBar>(dlg, "pb");
    // The gauge's maximum and the downloaded file's size must both match the source file on the
    // server.
    const auto size = fs::file_size(sim_->Dir() + "ch0/f00.ra2");
    QCOMPARE(pb->maximum(), static_cast<int>(size));
    QCOMPARE(pb->value(), pb->maximum());
    char folder[4096];
    QVERIFY(KwRec_GetDownloadFolder(folder, sizeof folder) > 0);
    // The local name is the download folder followed by the remote path with slashes made
    // underscores: "/ch0/f00.ra2" gives "_ch0_f00.ra2" appended directly.
    const QString want = QString::fromUtf8(folder) + QStringLiteral("_ch0_f00.ra2");
    QCOMPARE(dlg.LastDownload(), want);
    QCOMPARE(fs::file_size(want.toStdString()), size);
    // The folder lies in the program's data folder.
    QVERIFY(want.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));

    // Open folder hands the download folder to the desktop.
    UrlCatcher catcher;
    // Routes file: URLs to the catcher instead of the desktop; it is removed right after the click
    // so later cases are not affected.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    Child<QPushButton>(dlg, "BtnOpen")->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.front(), QUrl::fromLocalFile(QString::fromUtf8(folder)));
  }

  void aDownloadFromAnotherServerGoesByTftpAndAFailureGivesTheControlsBack() {
    // Nothing serves TFTP on this port: the download fails and the dialog recovers.
    RemoteSession s = Session(QStringLiteral("127.0.0.2"));
    // A free UDP port with nothing listening, so the TFTP download has no server to reach.
    s.tftpPort = kw::test::FreeLoopbackPort(SOCK_DGRAM);
    {
      TFRemoteRecSearchDlg dlg(s);
      QVERIFY(Search(dlg));
      const Downloaded d = Download(dlg, QStringLiteral("/ch0/f01.ra2"));
      QVERIFY(d.ended && !d.ok);
      QVERIFY(d.busyLooked && d.recovered);
      QVERIFY(Child<QLabel>(dlg, "LblMsg")->text().startsWith(QStringLiteral("Download failed")));
    }

    const char* tftpd = "/usr/sbin/in.tftpd";
    // QSKIP ends the case here; the failure half above has already been checked.
    if (!fs::exists(tftpd)) QSKIP("tftpd-hpa is not installed (/usr/sbin/in.tftpd)");
    if (geteuid() != 0) QSKIP("tftpd-hpa changes its user and needs root to start");
    // Serves the simulator's folder on the chosen port; with --secure the requested paths are
    // relative to that folder.
    kw::test::ChildProcess server(
        {tftpd, "--foreground", "--listen", "--address", "127.0.0.1:" + std::to_string(s.tftpPort),
         "--user", "root", "--secure", sim_->Dir()},
        kw::test::UiTestHome() + "tftpd.log");
    QVERIFY(server.Started());
    TFRemoteRecSearchDlg dlg(s);
    QVERIFY(Search(dlg));
    // The server may still be starting: the first tries may find nobody.
    bool ok = false;
    // Up to 20 tries, 250 ms apart, about 5 s for the server to come up.
    for (int i = 0; i < 20 && !ok; ++i) {
      ok = Download(dlg, QStringLiteral("/ch0/f01.ra2")).ok;
      if (!ok) QTest::qWait(250);
    }
    QVERIFY2(ok, server.Output().c_str());
    QCOMPARE(fs::file_size(dlg.LastDownload().toStdString()),
             fs::file_size(sim_->Dir() + "ch0/f01.ra2"));
    auto* pb = Child<QProgressBar>(dlg, "pb");
    QCOMPARE(pb->value(), pb->maximum());
    // Stops the server explicitly once the download has been checked.
    server.Signal(SIGTERM);
  }

  void playOpensThePlayerWhichCannotSeekOnTheDeviceItself() {
    TFRemoteRecSearchDlg dlg(Session());
    QVERIFY(Search(dlg));
    auto* lv = Child<QTreeWidget>(dlg, "lv");
    lv->setCurrentItem(RowNamed(lv, QStringLiteral("/ch0/f02.ra2")));
    int seen = 0;
    bool canSeek = true;
    // Set up before the click because the Play click does not return until the player closes.
    WhenModal<TFPlayRemoteDlg>(this, [&](TFPlayRemoteDlg* player) {
      ++seen;
      canSeek = player->CanSeek();
      player->reject();
    });
    Child<QPushButton>(dlg, "BtnPlay")->click();  // modal: returns once the player closed
    QCOMPARE(seen, 1);
    // The device address equals the server address, so the player is opened without seeking.
    QVERIFY(!canSeek);
  }

  void searchPlayShowsTheDialogWithTheGivenLists() {
    QStringList devices, channels;
    WhenModal<TFRemoteRecSearchDlg>(this, [&](TFRemoteRecSearchDlg* dlg) {
      auto* ips = Child<QComboBox>(*dlg, "cbDevIP");
      for (int i = 0; i < ips->count(); ++i) devices << ips->itemText(i);
      auto* chls = Child<QComboBox>(*dlg, "cbDevChl");
      for (int i = 0; i < chls->count(); ++i) channels << chls->itemText(i);
      dlg->reject();
    });
    // The leading slash and the blank before the second address are dropped, while quotes keep the
    // slash inside "'back/yard'"; the call returns 1.
    QCOMPARE(KwMgr_SearchPlay("127.0.0.1", sim_->RecPort(), "admin", "admin", "/10.0.0.5/ 10.0.0.6",
                              "front/'back/yard'", 2, sim_->HttpPort()),
             1);
    QCOMPARE(devices, (QStringList{"10.0.0.5", "10.0.0.6"}));
    QCOMPARE(channels, (QStringList{"front", "'back/yard'"}));
  }

  void theTextsFollowTheLanguage() {
    RemoteSession s = Session();
    // Language values are passed through as given: 0 here, 2 in Session.
    s.language = 0;  // Simplified Chinese
    TFRemoteRecSearchDlg dlg(s);
    auto* types = Child<QComboBox>(dlg, "cbRecType");
    QCOMPARE(types->count(), 2);
    QCOMPARE(types->itemText(0), QString::fromUtf8("一般录像"));
    QCOMPARE(types->itemText(1), QString::fromUtf8("警报录像"));
    QCOMPARE(Child<QTreeWidget>(dlg, "lv")->headerItem()->text(0), QString::fromUtf8("序号"));
    QCOMPARE(Child<QPushButton>(dlg, "BtnOpen")->text(), QString::fromUtf8("打开文件夹"));
    QCOMPARE(dlg.windowTitle(), QString::fromUtf8("远程文件搜索"));
    types->setCurrentIndex(1);
    kw::ui::TLangMgr::Instance().SelectByValue(2);
    QCOMPARE(types->itemText(0), QStringLiteral("Normal record"));
    // A language change refills the type box, which resets the selection from 1 to 0.
    QCOMPARE(types->currentIndex(), 0);  // refilled: the first is selected again
    QCOMPARE(Child<QLabel>(dlg, "LblMsg")->text(), QStringLiteral("Search lastest 100 records"));
  }

  void slashListsSplitAsTheHostWritesThem() {
    // Empty pieces and leading blanks are dropped, trailing blanks stay ("a " survives), slashes
    // inside single or double quotes do not split, and an unclosed quote keeps the rest as one
    // piece.
    const struct {
      const char* text;
      QStringList want;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"/a/b", {"a", "b"}},
        {"a//  b/ ", {"a", "b"}},
        {"a /b", {"a ", "b"}},
        {"\"x/y\"/z", {"\"x/y\"", "z"}},
        {"p'q/r's/t", {"p'q/r's", "t"}},
        {"'open/rest", {"'open/rest"}},
    };
    for (const auto& c : cases) QCOMPARE(kw::ui::SplitSlashList(QString::fromUtf8(c.text)), c.want);
  }
};

// QTEST_MAIN supplies main, creating the QApplication that the widgets and modal loops need.
QTEST_MAIN(RemoteSearchDlgTest)
#include "remote_search_dlg_test.moc"
