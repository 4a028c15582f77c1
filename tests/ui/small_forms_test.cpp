// The zoom window and the full-screen view on a live simulated device: the zoom window's
// target is registered only while it is shown and its pictures fill it; the full-screen
// view's channel button appears only for several channels, steps through them, and Esc
// or the static helper's modal showing close it.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "kwsdk/kwsdk.h"
#include "ui/electron_zoom.h"
#include "ui/full_screen_play.h"
#include "ui/picture_widget.h"
#include "ui/support/pixels.h"
#include "ui/support/sim_fixture.h"

using kw::ui::PictureWidget;
using kw::ui::TFElectronZoom;
using kw::ui::TFFullScreenPlay;

namespace {
double LitShare(QWidget& w) {
  return kw::test::LitShare(w.grab().toImage());
}
}  // namespace

class SmallFormsTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<kw::test::SimDevice> sim_;
  int play_ = 0;

 private slots:
  void initTestCase() {
    sim_ = std::make_unique<kw::test::SimDevice>();
    QVERIFY(sim_->Port() > 0);
    QVERIFY(KwNet_Init(&play_, 11, 0));
    QVERIFY(KwNet_Connect(play_, "admin", "admin", "127.0.0.1", "127.0.0.1", sim_->Port(), 5000));
    QVERIFY(KwNet_Play(play_, 1, 0, 0));
  }
  void cleanupTestCase() {
    if (play_) KwNet_Free(play_);
  }

  void zoomShowsThePictureWhileShown() {
    TFElectronZoom zoom;
    QCOMPARE(zoom.windowTitle(), QString("Video Zoom In"));
    QCOMPARE(zoom.size(), QSize(400, 300));
    QCOMPARE(zoom.minimumSize(), zoom.maximumSize());
    QVERIFY(zoom.windowFlags() & Qt::WindowStaysOnTopHint);
    // Twice the window's size, centred: the middle of the picture fills the window.
    zoom.SetPlayHandle(play_);
    zoom.DspInfo()->DspRect = {-200, -150, 600, 450};
    zoom.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zoom));
    QVERIFY(zoom.Showing());
    QCOMPARE(zoom.DspInfo()->DspHandle, zoom.Handle());
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(zoom) > 0.9, 15000);

    // Closed: the target is gone, so pictures keep reaching another window but no more
    // reach the zoom window.
    PictureWidget other;
    other.resize(160, 120);
    TxDspInfo otherInfo{other.Handle(), 0, {0, 0, 160, 120}};
    QVERIFY(KwNet_AddDspInfo(play_, &otherInfo));
    zoom.close();
    QVERIFY(!zoom.Showing());
    QCoreApplication::processEvents();
    const quint64 zoomPresents = zoom.Presents();
    const quint64 otherPresents = other.Presents();
    QTRY_VERIFY_WITH_TIMEOUT(other.Presents() >= otherPresents + 5, 15000);
    QCOMPARE(zoom.Presents(), zoomPresents);
    KwNet_DelDspInfo(play_, &otherInfo);

    // Shown again: registered again.
    zoom.show();
    QVERIFY(zoom.Showing());
    QTRY_VERIFY_WITH_TIMEOUT(zoom.Presents() > zoomPresents, 15000);
  }

  void fullScreenChannelButton() {
    for (int channels : {1, 4}) {
      TFFullScreenPlay view;
      view.SetPlayHandle(play_);
      view.SetChannelCount(channels);
      view.show();
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      QCOMPARE(view.DspInfo()->DspHandle, view.Picture()->Handle());
      const TxRect r = view.DspInfo()->DspRect;
      QCOMPARE(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), view.rect());
      QCOMPARE(view.ChannelButton()->isVisible(), channels > 1);
      if (channels > 1) {
        QCOMPARE(view.ChannelButton()->geometry(), QRect(view.width() - 30, 0, 30, 30));
        for (int expected : {1, 2, 3, 0, 1}) {
          QTest::mouseClick(view.ChannelButton(), Qt::LeftButton);
          QCOMPARE(view.Channel(), expected);
        }
      }
      QTest::keyClick(&view, Qt::Key_Escape);
      QVERIFY(!view.isVisible());
      QCOMPARE(view.result(), int(QDialog::Rejected));
    }
  }

  // The helper shows the view modally with its target on the play object: the live
  // picture fills it; a double click closes it.
  void fullScreenHelperShowsTheLivePicture() {
    bool lit = false;
    QTimer poll;
    int rounds = 0;
    connect(&poll, &QTimer::timeout, [&] {
      auto* view = qobject_cast<TFFullScreenPlay*>(QApplication::activeModalWidget());
      if (!view) return;
      lit = LitShare(*view->Picture()) > 0.5;
      if (lit || ++rounds > 300) QTest::mouseDClick(view->Picture(), Qt::LeftButton);
    });
    poll.start(50);
    TFFullScreenPlay::Play(play_, 1, 0);
    QVERIFY(lit);
  }
};

QTEST_MAIN(SmallFormsTest)
#include "small_forms_test.moc"
