// The picture widget shows what the library draws into its window: a record file played
// into the widget's display target changes the widget's pixels, and a widget that is
// resized hands its new size to the window so pictures keep filling it.
#include "ui/picture_widget.h"

#include <QSignalSpy>
#include <QTest>

#include "kwsdk/kwsdk.h"
#include "ui/support/pixels.h"
#include "ui/support/sim_fixture.h"

using kw::ui::PictureWidget;

class PictureWidgetTest : public QObject {
  Q_OBJECT
 private:
  std::string file_;

  // Share of pixels of the widget's own grab that are not black.
  static double LitShare(QWidget& w) { return kw::test::LitShare(w.grab().toImage()); }

 private slots:
  void initTestCase() {
    file_ = kw::test::MakeRecording(kw::test::UiTestHome() + "rec");
    QVERIFY2(!file_.empty(), "no recording was made");
  }

  void aPlayedFileFillsTheWidgetAndFollowsItsSize() {
    PictureWidget w;
    w.resize(320, 240);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.Handle() > 0);
    QCOMPARE(LitShare(w), 0.0);

    int h = 0;
    QVERIFY(KwFile_Open(file_.c_str(), &h));
    TxDspInfo info{};
    info.DspHandle = w.Handle();
    info.Channel = 0;
    info.DspRect = {0, 0, 320, 240};
    QVERIFY(KwFile_AddDspInfo(h, &info));
    QSignalSpy spy(&w, &PictureWidget::pictureArrived);
    QVERIFY(spy.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(w) > 0.5, 10000);

    // Larger: the window grows with the widget and the picture is drawn at the new size.
    w.resize(480, 360);
    const TxRect larger{0, 0, 480, 360};
    QVERIFY(Kw_SetDspInfo(&info, w.Handle(), 0, &larger));
    int ww = 0, wh = 0;
    QTRY_VERIFY_WITH_TIMEOUT((KwWnd_GetSize(w.Handle(), &ww, &wh), ww == 480 && wh == 360), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(w) > 0.5, 10000);

    KwFile_DelDspInfo(h, &info);
    KwFile_Close(h);
  }

  void aDestroyedWidgetEndsItsWindow() {
    int handle = 0;
    {
      PictureWidget w;
      handle = w.Handle();
      QVERIFY(handle > 0);
    }
    int ww = 0, wh = 0;
    KwWnd_GetSize(handle, &ww, &wh);
    QCOMPARE(ww, 0);
  }
};

QTEST_MAIN(PictureWidgetTest)
#include "picture_widget_test.moc"
