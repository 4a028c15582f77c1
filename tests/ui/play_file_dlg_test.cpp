// The record-file player window driven as a user drives it: lists of real recordings
// opened in both play styles, pictures appearing in their panes (grabbed pixels), the
// position bar following the player, the transport buttons, seeking with the bar,
// moving pictures between panes, and the settings it keeps.
#include "ui/play_file_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <filesystem>

#include "kwsdk/kwsdk.h"
#include "ui/app_settings.h"
#include "ui/dsp_item.h"
#include "ui/lang_mgr.h"
#include "ui/split_window.h"
#include "ui/support/sim_fixture.h"

using kw::ui::TFPlayFileDlg;

namespace {

// Share of non-black pixels and a checksum of the picture area of pane p as shown.
struct Look {
  double lit = 0;
  quint64 sum = 0;
};
Look LookAt(TFPlayFileDlg& dlg, int pane) {
  auto* sw = dlg.SplitWindow();
  const kw::ui::PaneBox b = sw->Item(pane)->PictureRect();
  const QRect r(b.left, b.top, b.Width(), b.Height());
  const QImage img = sw->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
  Look look;
  qint64 lit = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y) & 0xFFFFFF;
      if (p != 0) ++lit;
      look.sum = look.sum * 31 + p;
    }
  look.lit = img.isNull() ? 0 : double(lit) / (img.width() * img.height());
  return look;
}

}  // namespace

class PlayFileDlgTest : public QObject {
  Q_OBJECT
 private:
  std::string dir_;
  QString file_;  // a recording of the simulated device

  // n copies of the recording, named a00.ra2, a01.ra2, ...
  QStringList Copies(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) {
      const std::string p = dir_ + "copies/a" + (i < 10 ? "0" : "") + std::to_string(i) + ".ra2";
      if (!std::filesystem::exists(p)) std::filesystem::copy_file(file_.toStdString(), p);
      out << QString::fromStdString(p);
    }
    return out;
  }

  static void ShowAndWait(TFPlayFileDlg& dlg) {
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  }

 private slots:
  void initTestCase() {
    dir_ = kw::test::UiTestHome();
    file_ = QString::fromStdString(kw::test::MakeRecording(dir_ + "rec"));
    QVERIFY2(!file_.isEmpty(), "no recording was made");
    // Copies of this run's recording only.
    std::filesystem::remove_all(dir_ + "copies");
    std::filesystem::create_directories(dir_ + "copies");
    kw::ui::TLangMgr::Instance().SelectByValue(kw::ui::en);
  }

  void init() {
    // Every case starts from the defaults: one pane, sound on.
    kw::ui::WriteSetting("SoftWare\\" + kw::ui::HostBaseName(), "SplitNum", 1);
    kw::ui::WriteSetting("SoftWare\\" + kw::ui::HostBaseName(), "Mute", false);
  }

  void fiveFilesGrowTheSplitAndPlayInTheirPanes() {
    TFPlayFileDlg dlg;
    ShowAndWait(dlg);
    QCOMPARE(dlg.SplitWindow()->SplitNum(), 1);
    dlg.OpenFileList(Copies(5).join('\n'), true);
    QCOMPARE(dlg.SplitWindow()->SplitNum(), 9);
    for (int p = 1; p <= 9; ++p) QCOMPARE(dlg.PaneShowsFile(p), p <= 5);

    // Pictures arrive in the panes that play and change as the file plays.
    QTRY_VERIFY_WITH_TIMEOUT(LookAt(dlg, 1).lit > 0.5 && LookAt(dlg, 5).lit > 0.5, 15000);
    QCOMPARE(LookAt(dlg, 6).lit, 0.0);
    const quint64 before = LookAt(dlg, 1).sum;
    QTRY_VERIFY_WITH_TIMEOUT(LookAt(dlg, 1).sum != before, 10000);

    // The bar measures the selected pane's file in bytes and moves with it.
    QSlider* tb = dlg.PositionBar();
    QTRY_COMPARE_WITH_TIMEOUT(tb->maximum(), int(std::filesystem::file_size(file_.toStdString())),
                              10000);
    const int at = tb->value();
    QTRY_VERIFY_WITH_TIMEOUT(tb->value() > at, 10000);

    // Two more files keep the nine panes.
    dlg.OpenFileList(Copies(2).join('\n'), true);
    QCOMPARE(dlg.SplitWindow()->SplitNum(), 9);
    QVERIFY(dlg.PaneShowsFile(1) && dlg.PaneShowsFile(2));
  }

  void oneFileGoesToTheSelectedPaneAndLeavesTheOthers() {
    TFPlayFileDlg dlg;
    ShowAndWait(dlg);
    dlg.OpenFileList(Copies(4).join('\n'), false);
    QCOMPARE(dlg.SplitWindow()->SplitNum(), 4);
    dlg.SplitWindow()->SelectPane(3);
    const QStringList one = Copies(6).mid(5);
    dlg.OpenFileList(one.first(), true);
    QCOMPARE(dlg.PaneSlot(3).path, one.first());
    for (int p : {1, 2, 4}) QCOMPARE(dlg.PaneSlot(p).path, Copies(4).at(p - 1));
  }

  void missingFilesKeepTheirPanesAndTwentyFilesPlaySixteen() {
    TFPlayFileDlg dlg;
    ShowAndWait(dlg);
    QStringList list = Copies(3);
    list.insert(1, QString::fromStdString(dir_ + "copies/missing.ra2"));
    dlg.OpenFileList(list.join('\n'), false);
    QCOMPARE(dlg.SplitWindow()->SplitNum(), 4);
    QVERIFY(dlg.PaneShowsFile(1));
    QVERIFY(!dlg.PaneShowsFile(2));
    QVERIFY(dlg.PaneShowsFile(3) && dlg.PaneShowsFile(4));
    QCOMPARE(dlg.ListedFiles(), Copies(3));
    QCOMPARE(dlg.ListMenu()->actions().size(), 3);

    dlg.OpenFileList(Copies(20).join('\n'), false);
    QCOMPARE(dlg.SplitWindow()->SplitNum(), 16);
    for (int p = 1; p <= 16; ++p) QVERIFY(dlg.PaneShowsFile(p));
    QCOMPARE(dlg.ListMenu()->actions().size(), 20);
  }

  void transportButtonsActOnTheSelectedFile() {
    TFPlayFileDlg dlg;
    ShowAndWait(dlg);
    dlg.OpenFileList(file_, true);
    const int h = dlg.PaneSlot(1).handle;
    QVERIFY(h != 0);
    QTRY_COMPARE_WITH_TIMEOUT(KwFile_GetPlayState(h), int(PS_Play), 5000);
    auto* play = dlg.findChild<QPushButton*>("BtnPlay");
    QCOMPARE(dlg.PlayButtonAction()->objectName(), QString("ActPause"));

    // Pause: the picture and the bar stand still; the button offers Play.
    play->click();
    QTRY_COMPARE_WITH_TIMEOUT(KwFile_GetPlayState(h), int(PS_Pause), 5000);
    QCOMPARE(dlg.PlayButtonAction()->objectName(), QString("ActPlay"));
    QTest::qWait(300);
    const int paused = dlg.PositionBar()->value();
    const quint64 still = LookAt(dlg, 1).sum;
    QTest::qWait(500);
    QCOMPARE(dlg.PositionBar()->value(), paused);
    QCOMPARE(LookAt(dlg, 1).sum, still);

    // A step forward shows the next picture and moves the bar.
    dlg.findChild<QPushButton*>("BtnStepForward")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.PositionBar()->value() > paused, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(LookAt(dlg, 1).sum != still, 5000);

    // Fast forward doubles its speed up to 32, then starts again at 2; fast backward
    // in between starts the forward sequence afresh.
    auto* fwd = dlg.findChild<QPushButton*>("BtnFastForward");
    auto* back = dlg.findChild<QPushButton*>("BtnFastBackward");
    QList<int> speeds;
    for (int i = 0; i < 6; ++i) {
      fwd->click();
      speeds << dlg.PaneSlot(1).fastForward;
    }
    QCOMPARE(speeds, (QList<int>{2, 4, 8, 16, 32, 2}));
    QCOMPARE(KwFile_GetPlayState(h), int(PS_FastForward));
    back->click();
    QCOMPARE(dlg.PaneSlot(1).fastBackward, 2);
    QCOMPARE(dlg.PaneSlot(1).fastForward, 0);
    fwd->click();
    QCOMPARE(dlg.PaneSlot(1).fastForward, 2);
  }

  void draggingTheBarSeeksAndProgressWithoutPositionOnlySetsTheRange() {
    TFPlayFileDlg dlg;
    ShowAndWait(dlg);
    dlg.OpenFileList(file_, true);
    const int h = dlg.PaneSlot(1).handle;
    QSlider* tb = dlg.PositionBar();
    QTRY_VERIFY_WITH_TIMEOUT(tb->maximum() > 0, 5000);
    const int size = tb->maximum();

    // Holding the bar pauses the file; letting go at 1/2 plays on from there.
    tb->setSliderDown(true);
    tb->setValue(size / 2);
    QTRY_COMPARE_WITH_TIMEOUT(KwFile_GetPlayState(h), int(PS_Pause), 5000);
    tb->setSliderDown(false);
    QTRY_VERIFY_WITH_TIMEOUT(KwFile_GetPlayState(h) != PS_Pause, 5000);
    QVERIFY2(tb->value() >= size / 2 - size / 10, qPrintable(QString::number(tb->value())));

    // With the file paused and its last progress shown: a move within a hundredth of the
    // range is taken for the player's own progress and asks for nothing.
    dlg.Pause();
    QTRY_COMPARE_WITH_TIMEOUT(KwFile_GetPlayState(h), int(PS_Pause), 5000);
    QTest::qWait(300);
    tb->setSliderDown(true);
    tb->setValue(tb->value() + size / 200);
    tb->setSliderDown(false);
    QTest::qWait(300);
    QCOMPARE(KwFile_GetPlayState(h), int(PS_Pause));

    // A progress message with position 0 changes the range, not the position.
    const int pos = tb->value();
    KwWnd_SendMessage(dlg.MessageHandle(), 0x2B72, size * 2, 0);
    QTRY_COMPARE_WITH_TIMEOUT(tb->maximum(), size * 2, 5000);
    QCOMPARE(tb->value(), pos);
  }

  void queueStylePlaysTheListOneAfterAnother() {
    TFPlayFileDlg dlg;
    ShowAndWait(dlg);
    dlg.SetQueueStyle(true);
    const QStringList three = Copies(3);
    dlg.OpenFileList(three.join('\n'), true);
    QCOMPARE(dlg.SplitWindow()->SplitNum(), 1);
    QCOMPARE(dlg.PaneSlot(1).path, three[0]);

    // The end of the first file (wound to it fast) starts the second in pane 1.
    for (int i = 0; i < 5; ++i) dlg.FastForward();  // 32 times fast
    QTRY_COMPARE_WITH_TIMEOUT(dlg.PaneSlot(1).path, three[1], 20000);
    QTRY_VERIFY_WITH_TIMEOUT(LookAt(dlg, 1).lit > 0.5, 10000);
    // Stop moves on too; after the last file nothing more plays.
    dlg.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.PaneSlot(1).path, three[2], 10000);
    const int last = dlg.PaneSlot(1).handle;
    dlg.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(KwFile_GetPlayState(last), int(PS_Pause), 10000);
    QTest::qWait(300);
    QCOMPARE(dlg.PaneSlot(1).path, three[2]);
    QCOMPARE(dlg.PaneSlot(1).handle, last);

    // An entry of the files list plays that file in pane 1.
    dlg.ListMenu()->actions().at(0)->trigger();
    QCOMPARE(dlg.PaneSlot(1).path, three[0]);
  }

  void picturesMoveAndExchangeBetweenPanes() {
    TFPlayFileDlg dlg;
    ShowAndWait(dlg);
    const QStringList two = Copies(2);
    dlg.OpenFileList(two.join('\n'), true);
    dlg.SplitWindow()->SetSplitNum(4);
    QTRY_VERIFY_WITH_TIMEOUT(LookAt(dlg, 1).lit > 0.5, 15000);

    // Pane 1 dragged with the mouse onto the empty pane 3: the file moves there and
    // pane 3 is selected.
    auto* sw = dlg.SplitWindow();
    const auto centre = [&](int pane) {
      const kw::ui::PaneBox b = sw->Item(pane)->PaneRect();
      return QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    };
    QTest::mousePress(sw, Qt::LeftButton, {}, centre(1));
    QTest::mouseMove(sw, centre(3));
    QTest::mouseRelease(sw, Qt::LeftButton, {}, centre(3));
    QVERIFY(!dlg.PaneShowsFile(1));
    QVERIFY(dlg.PaneShowsFile(3));
    QCOMPARE(dlg.PaneSlot(3).path, two[0]);
    QCOMPARE(dlg.SelectedPane(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(LookAt(dlg, 3).lit > 0.5, 10000);

    // Pane 3 onto pane 2, which plays the other file: the two exchange.
    dlg.MovePicture(3, 2);
    QCOMPARE(dlg.PaneSlot(2).path, two[0]);
    QCOMPARE(dlg.PaneSlot(3).path, two[1]);
    QCOMPARE(dlg.SelectedPane(), 2);
  }

  void theSplitAndMuteSettingsAreKept() {
    {
      TFPlayFileDlg dlg;
      auto* mSplit = dlg.findChild<QMenu*>("mSplit");
      for (QAction* a : mSplit->actions())
        if (a->data().toInt() == 6) a->trigger();
      dlg.findChild<QCheckBox*>("ChkMute")->setChecked(true);
    }
    TFPlayFileDlg again;
    QCOMPARE(again.SplitWindow()->SplitNum(), 6);
    QVERIFY(again.findChild<QCheckBox*>("ChkMute")->isChecked());
  }

  void aLanguageChangeRetitlesTheOpenWindow() {
    TFPlayFileDlg dlg;
    ShowAndWait(dlg);
    QCOMPARE(dlg.windowTitle(), QString("Files player"));
    kw::ui::TLangMgr::Instance().SelectByValue(kw::ui::cn);
    QVERIFY(dlg.windowTitle() != QString("Files player"));
    QVERIFY(!dlg.windowTitle().isEmpty());
    QVERIFY(dlg.findChild<QPushButton*>("BtnClose")->text() != QString("Close"));
    kw::ui::TLangMgr::Instance().SelectByValue(kw::ui::en);
    QCOMPARE(dlg.windowTitle(), QString("Files player"));
  }
};

QTEST_MAIN(PlayFileDlgTest)
#include "play_file_dlg_test.moc"
