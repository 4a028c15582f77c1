// The remote player dialog against kwsim's record server: pictures in its panel and a
// position bar that follows the file, the fast button's speeds, and seeking by the bar
// only where the server is not the device itself.
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "ui/picture_widget.h"
#include "ui/play_remote_dlg.h"
#include "ui/support/rec_sim.h"

using kw::ui::RemoteSession;
using kw::ui::TFPlayRemoteDlg;

class RemotePlayDlgTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<kw::test::RecSim> sim_;
  TRecFileEntry entry_{};

  RemoteSession Session() const {
    RemoteSession s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = sim_->RecPort();
    s.user = s.password = QStringLiteral("admin");
    s.devices = {QStringLiteral("127.0.0.1")};
    return s;
  }
  // Share of the panel's pixels, as the user sees them, that are not black.
  static double LitShare(QWidget* w) {
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    qint64 lit = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) != 0) ++lit;
    return double(lit) / (img.width() * img.height());
  }
  static QPushButton* Button(QWidget& dlg, const char* name) {
    return dlg.findChild<QPushButton*>(QLatin1String(name));
  }
  // Drags the bar as a user does: press, move to pos, release.
  static void Drag(QSlider* tb, int pos) {
    tb->setSliderDown(true);
    tb->setSliderPosition(pos);
    tb->setSliderDown(false);
  }

 private slots:
  void initTestCase() {
    sim_ = std::make_unique<kw::test::RecSim>(2, 8);
    QVERIFY2(sim_->Ready(), sim_->Output().c_str());
    const auto found = sim_->Search();
    QVERIFY(!found.empty());
    entry_ = found.front();
  }

  void picturesFillThePanelAndTheBarFollowsTheFile() {
    TFPlayRemoteDlg dlg(Session(), entry_, true);
    auto* tb = dlg.findChild<QSlider*>(QStringLiteral("tb"));
    QCOMPARE(tb->maximum(), 1000);
    QCOMPARE(tb->pageStep(), 100);
    QVERIFY(!Button(dlg, "BtnStop")->isVisibleTo(&dlg));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(dlg.Panel()) > 0.3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(tb->value() > 0, 10000);
    const int first = tb->value();
    // A larger window: the pictures fill the larger panel, not only its old part (about
    // half of the new one, whose other half the resize made black).
    const QSize before = dlg.Panel()->size();
    dlg.resize(dlg.width() + 300, dlg.height() + 200);
    QTRY_VERIFY_WITH_TIMEOUT(dlg.Panel()->width() > before.width() + 200, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(dlg.Panel()) > 0.55, 10000);

    QCOMPARE(tb->maximum(), static_cast<int>(entry_.FileSize));
    QTRY_VERIFY_WITH_TIMEOUT(tb->value() > first, 10000);
    const TRecPlayStatus s = dlg.Status();
    QCOMPARE(s.Connected, 1);
    QVERIFY(s.Width > 0 && s.Height > 0);
  }

  void fastButtonsStepTheirSpeedAndOnlyASeekingPlayerSeeks() {
    for (const bool canSeek : {true, false}) {
      TFPlayRemoteDlg dlg(Session(), entry_, canSeek);
      dlg.show();
      QTRY_VERIFY_WITH_TIMEOUT(dlg.Status().Connected == 1 && dlg.Status().Frames > 0, 30000);
      QList<int> speeds;
      for (int i = 0; i < 6; ++i) {
        Button(dlg, "BtnFastForward")->click();
        speeds << dlg.Status().Speed;
      }
      QCOMPARE(speeds, (QList<int>{2, 4, 8, 16, 32, 2}));
      Button(dlg, "BtnFastBackward")->click();
      QCOMPARE(dlg.Status().Speed, 2);
      QCOMPARE(dlg.Status().PlayCtrl, static_cast<int>(PS_FastBackward));
      Button(dlg, "BtnPause")->click();
      QCOMPARE(dlg.Status().Speed, 1);
      QCOMPARE(dlg.Status().PlayCtrl, static_cast<int>(PS_Pause));

      auto* tb = dlg.findChild<QSlider*>(QStringLiteral("tb"));
      QTRY_COMPARE_WITH_TIMEOUT(tb->maximum(), static_cast<int>(entry_.FileSize), 10000);
      const int far = tb->value() < tb->maximum() / 2 ? tb->maximum() * 3 / 4 : tb->maximum() / 8;
      Drag(tb, far);
      const TRecPlayStatus s = dlg.Status();
      if (canSeek) {
        QCOMPARE(s.PlayCtrl, static_cast<int>(PS_DragPos));
      } else {
        QCOMPARE(s.PlayCtrl, static_cast<int>(PS_Pause));
      }
    }
  }
};

QTEST_MAIN(RemotePlayDlgTest)
#include "remote_play_dlg_test.moc"
