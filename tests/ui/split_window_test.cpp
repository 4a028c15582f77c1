// The split window as a host uses it: its properties and their limits, pane selection by
// mouse, paging, double click and full screen, the frames it draws, and pictures that a
// file player draws into a pane's display target.
#include "ui/split_window.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "kwsdk/kwsdk.h"
#include "ui/support/pixels.h"
#include "ui/support/sim_fixture.h"

using kw::test::ColourPixels;
using kw::test::LitShare;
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
    QSignalSpy up(&sw, &TSplitWindowEx::OnMouseUp);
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
      QCOMPARE(up.last().at(4).toInt(), c.pane);
    }
    QCOMPARE(selected.count(), 4);

    // A drop selects the pane under the drop point.
    sw.setAcceptDrops(true);
    QSignalSpy dropped(&sw, &TSplitWindowEx::OnDragDrop);
    QMimeData data;
    data.setText("pane");
    QDragEnterEvent enter(QPoint(390, 290), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&sw, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(390, 290), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&sw, &drop);
    QCOMPARE(sw.SelectedPosition(), 8);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.last().at(3).toInt(), 8);
  }

  // The selected pane is framed in ColorSelected, the others in ColorBorder (0x00BBGGRR).
  void theSelectionFrameFollowsTheSelection() {
    TSplitWindowEx sw;
    sw.resize(400, 300);
    sw.SetTitleShow(false);
    sw.SetColorSelected(0xFF0000);
    for (int pane : {2, 3}) {
      sw.SelectPane(pane);
      const QImage img = sw.grab().toImage();
      for (int p = 1; p <= 4; ++p) {
        const QRect r = ToQRect(sw.Item(p)->PaneRect());
        const QRect ring = r.adjusted(-2, -2, 2, 2);
        const int selected = ColourPixels(img, ring, Qt::blue, r);
        if (p == pane)
          QVERIFY2(selected > r.width() + r.height(), qPrintable(QString::number(selected)));
        else
          QVERIFY2(ColourPixels(img, ring, Qt::yellow, r) > 0 && selected < r.width() / 4,
                   qPrintable(QString::number(selected)));
      }
    }
  }

  // Title strips, status icons and the centred text, with and without titles.
  void titlesIconsAndText() {
    TSplitWindowEx sw;
    sw.resize(400, 300);
    sw.SetText("NO VIDEO");
    const auto solid = [](QColor c) {
      QPixmap p(8, 8);
      p.fill(c);
      return p;
    };
    sw.SetTitleStateImgLst({solid(Qt::green), solid(Qt::green)});
    sw.SetTitleStateDisImgLst({solid(Qt::blue), solid(Qt::blue)});
    TDspItem* one = sw.Item(1);
    TDspItem* two = sw.Item(2);
    one->SetState(2, true);  // icon 2 enabled, icon 1 disabled; flag 1 off: text shown
    two->SetState(1, true);  // flag 1 on: no text
    two->SetPlayObject(7);
    QImage img = sw.grab().toImage();
    const PaneBox t = one->TitleRect();
    QCOMPARE(QColor(img.pixel(t.right - 60, t.top + 2)), QColor(0x76, 0x91, 0xAF));
    QCOMPARE(QColor(img.pixel(t.right - 4 - 10 + 3, t.top + 4)), QColor(Qt::blue));
    QCOMPARE(QColor(img.pixel(t.right - 4 - 20 + 3, t.top + 4)), QColor(Qt::green));
    QVERIFY(ColourPixels(img, ToQRect(t), Qt::yellow) > 0);  // the caption "1"
    QVERIFY(ColourPixels(img, ToQRect(one->PictureRect()), Qt::yellow) > 0);
    QCOMPARE(ColourPixels(img, ToQRect(two->PictureRect()), Qt::yellow), 0);

    QPixmap glyph(4, 4);
    glyph.fill(Qt::magenta);
    sw.SetTitleGlyph(glyph);
    img = sw.grab().toImage();
    QCOMPARE(QColor(img.pixel(t.right - 60, t.top + 2)), QColor(Qt::magenta));

    // Without titles the text shows in panes without a picture or with flag 1 off.
    sw.SetTitleShow(false);
    img = sw.grab().toImage();
    QVERIFY(ColourPixels(img, ToQRect(one->PaneRect()), Qt::yellow) > 0);
    QCOMPARE(ColourPixels(img, ToQRect(two->PaneRect()), Qt::yellow), 0);
    two->SetState(1, false);
    QVERIFY(ColourPixels(sw.grab().toImage(), ToQRect(two->PaneRect()), Qt::yellow) > 0);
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
