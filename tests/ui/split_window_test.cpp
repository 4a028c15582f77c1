// The split window as a host uses it: its properties and their limits, pane selection by
// mouse, paging, double click and full screen, the frames it draws, and pictures that a
// file player draws into a pane's display target.
#include "ui/split_window.h"

#include <QSignalSpy>
#include <QTest>

#include "kwsdk/kwsdk.h"
#include "ui/support/sim_fixture.h"

using kw::ui::PaneBox;
using kw::ui::TDspItem;
using kw::ui::TSplitWindowEx;

namespace {

QRect ToQRect(const PaneBox& b) {
  return {b.left, b.top, b.Width(), b.Height()};
}
QRect ToQRect(const TxRect& r) {
  return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}

// Share of the pixels of area in image that are not black.
double LitShare(const QImage& image, const QRect& area) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  const QRect r = area.intersected(img.rect());
  if (r.isEmpty()) return 0;
  qint64 lit = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0) ++lit;
  return double(lit) / (qint64(r.width()) * r.height());
}

// Pixels of colour in the ring of `width` pixels just outside rect.
int RingPixels(const QImage& image, const QRect& rect, QColor colour, int width) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  const QRect outer = rect.adjusted(-width, -width, width, width).intersected(img.rect());
  int n = 0;
  for (int y = outer.top(); y <= outer.bottom(); ++y)
    for (int x = outer.left(); x <= outer.right(); ++x)
      if (!rect.contains(x, y) && QColor(img.pixel(x, y)) == colour) ++n;
  return n;
}

}  // namespace

class SplitWindowTest : public QObject {
  Q_OBJECT
 private:
  std::string file_;

 private slots:
  void initTestCase() {
    file_ = kw::test::MakeRecording(kw::test::UiTestHome() + "rec");
    QVERIFY2(!file_.empty(), "no recording was made");
  }

  void defaultsAndLimits() {
    TSplitWindowEx sw;
    QCOMPARE(sw.size(), QSize(320, 240));
    QCOMPARE(sw.property("SplitNum").toInt(), 4);
    QCOMPARE(sw.property("LineWidth").toInt(), 4);
    QCOMPARE(sw.property("TitleHeight").toInt(), 16);
    QCOMPARE(sw.property("TitleShow").toBool(), true);
    QCOMPARE(sw.property("CanDblClick").toBool(), true);
    QCOMPARE(sw.property("ColorBrush").toInt(), 0x000000);
    QCOMPARE(sw.property("ColorBorder").toInt(), 0x00FFFF);
    QCOMPARE(sw.property("ColorSelected").toInt(), 0x0000FF);
    QCOMPARE(sw.property("TitleFontColor").toInt(), 0x00FFFF);
    QCOMPARE(sw.property("TitlebgColor").toInt(), 11506038);
    QCOMPARE(sw.Item(1)->Caption(), QString("1"));
    QCOMPARE(sw.Item(0), nullptr);
    QCOMPARE(sw.Item(65), nullptr);

    for (int refused : {3, 0, 65, 100}) {
      sw.setProperty("SplitNum", refused);
      QCOMPARE(sw.SplitNum(), 4);
    }
    sw.setProperty("TitleHeight", 40);
    QCOMPARE(sw.TitleHeight(), 16);
    sw.setProperty("TitleHeight", 32);
    QCOMPARE(sw.TitleHeight(), 32);
    sw.SetColor(2, 0x123456);
    QCOMPARE(sw.ColorSelected(), 0x123456);
    sw.SetColor(3, 0x111111);
    QCOMPARE(sw.ColorBrush(), 0);
    QCOMPARE(sw.ColorBorder(), 0x00FFFF);
  }

  // Every pane's target names the window and its picture area; panes off the page draw
  // nowhere; a new count keeps the selected pane's index and re-points every target.
  void targetsFollowThePanes() {
    TSplitWindowEx sw;
    sw.resize(400, 300);
    sw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sw));
    const TDspItem* one = sw.Item(1);
    QCOMPARE(one->PaneRect(), (PaneBox{2, 2, 198, 148}));
    QCOMPARE(one->Dsp().DspHandle, sw.Handle());
    QCOMPARE(ToQRect(one->Dsp().DspRect), QRect(2, 18, 196, 130));
    sw.SetTitleShow(false);
    QCOMPARE(ToQRect(one->Dsp().DspRect), QRect(2, 2, 196, 146));
    QCOMPARE(ToQRect(sw.Item(5)->Dsp().DspRect), QRect());

    sw.SetSplitNum(16);
    sw.SelectPane(11);
    sw.Item(12)->DspInfo()->DspHandle = 12345;
    sw.SetSplitNum(4);
    QCOMPARE(sw.PageStart(), 8);
    QCOMPARE(sw.SelectedPosition(), 3);
    QCOMPARE(sw.SelectedItem()->Index(), 11);
    QCOMPARE(sw.Item(12)->Dsp().DspHandle, sw.Handle());
    QCOMPARE(sw.Item(12)->Position(), 4);
    QCOMPARE(ToQRect(sw.Item(12)->Dsp().DspRect), QRect(202, 152, 196, 146));
    QCOMPARE(ToQRect(sw.Item(1)->Dsp().DspRect), QRect());

    sw.SetPageStart(62);
    QCOMPARE(sw.SelectedPosition(), 1);
    QCOMPARE(sw.Item(64)->Position(), 2);
  }

  void clicksSelectThePaneUnderThePoint() {
    TSplitWindowEx sw;
    sw.resize(400, 300);
    sw.SetSplitNum(8);
    sw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sw));
    QSignalSpy selected(&sw, &TSplitWindowEx::OnSelected);
    QSignalSpy down(&sw, &TSplitWindowEx::OnMouseDown);
    const struct {
      QPoint at;
      int pane;
    } clicks[] = {{{390, 290}, 8}, {{150, 100}, 1}, {{350, 100}, 3}, {{30, 280}, 5}};
    for (const auto& c : clicks) {
      QTest::mouseClick(&sw, Qt::LeftButton, {}, c.at);
      QCOMPARE(sw.SelectedPosition(), c.pane);
      QCOMPARE(selected.last().at(1).toInt(), c.pane);
      QCOMPARE(selected.last().at(0).value<TDspItem*>(), sw.Item(c.pane));
      QCOMPARE(down.last().at(4).toInt(), c.pane);
    }
    QCOMPARE(selected.count(), 4);
  }

  // The selected pane is framed in ColorSelected, the others in ColorBorder.
  void theSelectionFrameFollowsTheSelection() {
    TSplitWindowEx sw;
    sw.resize(400, 300);
    sw.SetTitleShow(false);
    sw.SetColorSelected(0x00FF00);  // green
    for (int pane : {2, 3}) {
      sw.SelectPane(pane);
      const QImage img = sw.grab().toImage();
      for (int p = 1; p <= 4; ++p) {
        const QRect r = ToQRect(sw.Item(p)->PaneRect());
        const int green = RingPixels(img, r, Qt::green, 2);
        if (p == pane)
          QVERIFY2(green > r.width() + r.height(), qPrintable(QString::number(green)));
        else
          QVERIFY2(RingPixels(img, r, Qt::yellow, 2) > 0 && green < r.width() / 4,
                   qPrintable(QString::number(green)));
      }
    }
  }

  void doubleClickWithoutAPictureStaysInTheWindow() {
    TSplitWindowEx sw;
    sw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sw));
    QSignalSpy dbl(&sw, &TSplitWindowEx::OnDblClick);
    QTest::mouseDClick(&sw, Qt::LeftButton, {}, {20, 20});
    QCOMPARE(dbl.count(), 1);
    QVERIFY(!sw.FullScreen());
    QVERIFY(!sw.FullScreenForm()->isVisible());
  }

  // A file played into pane 2 shows there and only there, moves with the pane, goes to
  // the full-screen form and back, and a blanked pane stays dark until a new picture.
  void aPictureShowsInItsPane() {
    TSplitWindowEx sw;
    sw.resize(400, 300);
    sw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sw));
    int h = 0;
    QVERIFY(KwFile_Open(file_.c_str(), &h));
    TDspItem* item = sw.Item(2);
    item->SetPlayObject(h);
    // The other panes claim a picture too, so the framebuffer shows wherever it is lit.
    for (int p = 1; p <= 9; ++p)
      if (p != 2) sw.Item(p)->SetPlayObject(-p);
    QVERIFY(KwFile_AddDspInfo(h, item->DspInfo()));
    const auto pictureOnlyIn = [&sw](const QImage& img, const TDspItem* shown) {
      if (LitShare(img, ToQRect(shown->PictureRect())) < 0.5) return false;
      for (int p = 1; p <= sw.SplitNum(); ++p)
        if (p != shown->Position() && LitShare(img, ToQRect(sw.Item(p)->PictureRect())) > 0)
          return false;
      return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pictureOnlyIn(sw.grab().toImage(), item), 15000);
    QVERIFY(KwFile_PlayCtrl(h, PS_Pause, 0, 0));

    sw.SetSplitNum(9);
    QCOMPARE(ToQRect(item->Dsp().DspRect), ToQRect(item->PictureRect()));
    QVERIFY(KwFile_PlayCtrl(h, PS_StepForward, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(pictureOnlyIn(sw.grab().toImage(), item), 15000);

    // Blank the pane: dark although the framebuffer still holds the picture.
    QVERIFY(
        KwWnd_PostMessage(sw.Handle(), TSplitWindowEx::kPaneNotice, TSplitWindowEx::kBlankPane, 2));
    QTRY_COMPARE_WITH_TIMEOUT(LitShare(sw.grab().toImage(), ToQRect(item->PictureRect())), 0.0,
                              5000);

    // Full screen: the pane's target is the form's window, then back again.
    sw.SelectPane(2);
    QSignalSpy dbl(&sw, &TSplitWindowEx::OnDblClick);
    QSignalSpy resized(&sw, &TSplitWindowEx::OnResize);
    QTest::mouseDClick(&sw, Qt::LeftButton, {}, ToQRect(item->PaneRect()).center());
    QVERIFY(sw.FullScreen());
    QWidget* form = sw.FullScreenForm();
    QVERIFY(form->isVisible());
    QCOMPARE(item->Dsp().DspHandle, static_cast<kw::ui::PictureWidget*>(form)->Handle());
    QCOMPARE(ToQRect(item->Dsp().DspRect), QRect(QPoint(0, 0), form->size()));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(resized.count(), 1);
    QVERIFY(KwFile_PlayCtrl(h, PS_StepForward, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(form->grab().toImage(), form->rect()) > 0.5, 15000);

    QTest::keyClick(form, Qt::Key_Escape);
    QVERIFY(!sw.FullScreen());
    QVERIFY(!form->isVisible());
    QCOMPARE(item->Dsp().DspHandle, sw.Handle());
    QCOMPARE(ToQRect(item->Dsp().DspRect), ToQRect(item->PictureRect()));
    QCOMPARE(dbl.count(), 2);
    QCOMPARE(resized.count(), 2);
    QVERIFY(KwFile_PlayCtrl(h, PS_StepForward, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(pictureOnlyIn(sw.grab().toImage(), item), 15000);

    // Without a play object the pane shows no picture and its state flags are gone.
    item->SetState(3, true);
    item->SetPlayObject({});
    QVERIFY(!item->State(3));
    QCOMPARE(LitShare(sw.grab().toImage(), ToQRect(item->PictureRect())), 0.0);

    KwFile_DelDspInfo(h, item->DspInfo());
    KwFile_Close(h);
  }
};

QTEST_MAIN(SplitWindowTest)
#include "split_window_test.moc"
