// The split window's geometry without widgets: the layout of every split count, the pane
// rectangles with the line inset, the pane under a point, and the paging rules.
#include "ui/split_layout.h"

#include <QTest>

using kw::ui::PagePos;
using kw::ui::PaneBox;
using kw::ui::SplitLayout;

// Registers PaneBox with Qt's meta-type system, so that QTest::addColumn<PaneBox> and QFETCH can
// store it in data rows.
Q_DECLARE_METATYPE(PaneBox)

namespace {
// Formats a box as "left,top,right,bottom"; QTest::toString hands back a char buffer that QTest
// frees after printing.
char* Print(const PaneBox& b) {
  return QTest::toString(
      QStringLiteral("%1,%2,%3,%4").arg(b.left).arg(b.top).arg(b.right).arg(b.bottom));
}
}  // namespace

namespace QTest {
// With this specialisation, a failed QCOMPARE of two PaneBox values prints both boxes' edges.
template <>
char* toString(const PaneBox& b) {
  return Print(b);
}
}  // namespace QTest

class SplitLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  // A 400 x 300 window with line width 4: layout, first and last pane of every count.
  void layoutsAndPaneRects_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("n");
    QTest::addColumn<PaneBox>("first");
    QTest::addColumn<PaneBox>("last");
    // Line width 4 insets each pane by 2 on every side, so the single 400 x 300 pane is
    // 2,2,398,298. For 6 panes (n = 3) the columns are 400/3 = 133 wide, so the grid ends at 399
    // and the last pane's right edge is 397.
    QTest::newRow("1") << 1 << 0 << 1 << PaneBox{2, 2, 398, 298} << PaneBox{2, 2, 398, 298};
    QTest::newRow("2") << 2 << 1 << 2 << PaneBox{2, 2, 198, 298} << PaneBox{202, 2, 398, 298};
    QTest::newRow("4") << 4 << 0 << 2 << PaneBox{2, 2, 198, 148} << PaneBox{202, 152, 398, 298};
    QTest::newRow("6") << 6 << 2 << 3 << PaneBox{2, 2, 264, 198} << PaneBox{268, 202, 397, 298};
    QTest::newRow("8") << 8 << 3 << 4 << PaneBox{2, 2, 298, 223} << PaneBox{302, 227, 398, 298};
    QTest::newRow("9") << 9 << 0 << 3 << PaneBox{2, 2, 131, 98} << PaneBox{268, 202, 397, 298};
    QTest::newRow("10") << 10 << 4 << 4 << PaneBox{2, 2, 198, 148} << PaneBox{302, 227, 398, 298};
    QTest::newRow("13") << 13 << 5 << 4 << PaneBox{2, 2, 198, 148} << PaneBox{302, 227, 398, 298};
    QTest::newRow("16") << 16 << 0 << 4 << PaneBox{2, 2, 98, 73} << PaneBox{302, 227, 398, 298};
    QTest::newRow("25") << 25 << 0 << 5 << PaneBox{2, 2, 78, 58} << PaneBox{322, 242, 398, 298};
    QTest::newRow("36") << 36 << 0 << 6 << PaneBox{2, 2, 64, 48} << PaneBox{332, 252, 394, 298};
    QTest::newRow("49") << 49 << 0 << 7 << PaneBox{2, 2, 55, 40} << PaneBox{344, 254, 397, 292};
    QTest::newRow("64") << 64 << 0 << 8 << PaneBox{2, 2, 48, 35} << PaneBox{352, 261, 398, 294};
  }
  void layoutsAndPaneRects() {
    QFETCH(int, count);
    QFETCH(int, type);
    QFETCH(int, n);
    QFETCH(PaneBox, first);
    QFETCH(PaneBox, last);
    SplitLayout l;
    QVERIFY(kw::ui::LayoutOf(count, &l));
    QCOMPARE(l.type, type);
    QCOMPARE(l.n, n);
    QCOMPARE(kw::ui::PaneRect(l, 1, 400, 300, 4), first);
    QCOMPARE(kw::ui::PaneRect(l, count, 400, 300, 4), last);

    // The panes' cells tile the used area without overlap, and a click in the middle of a
    // pane finds that pane, so the rectangles and the click table agree.
    qint64 area = 0;
    // The overlap test treats edges as half-open, so neighbouring cells that share an edge do not
    // count as overlapping.
    for (int p = 1; p <= count; ++p) {
      const PaneBox a = kw::ui::PaneCellBox(l, p, 400, 300);
      QVERIFY(!a.Empty());
      area += qint64(a.Width()) * a.Height();
      for (int q = p + 1; q <= count; ++q) {
        const PaneBox b = kw::ui::PaneCellBox(l, q, 400, 300);
        const bool overlap =
            a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        QVERIFY2(!overlap, qPrintable(QStringLiteral("panes %1 and %2 overlap").arg(p).arg(q)));
      }
      // The centre of each inset pane must map back to that same pane.
      const PaneBox r = kw::ui::PaneRect(l, p, 400, 300, 4);
      QCOMPARE(kw::ui::PaneAt(l, 400, 300, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 1),
               p);
    }
    // Each axis uses the largest multiple of n that fits, for example 133 * 3 = 399 by 100 * 3 =
    // 300 for nine panes. Type 1 keeps the full height of 300.
    const int used = (400 / n) * n * (type == 1 ? 300 : (300 / n) * n);
    QCOMPARE(area, qint64(used));
  }

  void countsWithoutALayoutAreRefused() {
    // A null output pointer is passed because only the refusal is checked.
    for (int count : {0, 3, 5, 7, 11, 12, 15, 17, 65, 81, -4})
      QVERIFY(!kw::ui::LayoutOf(count, nullptr));
  }

  void paneUnderPoint_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("pageStart");
    QTest::addColumn<int>("pane");
    QTest::newRow("8: lower right cell") << 8 << 390 << 290 << 0 << 8;
    QTest::newRow("8: big area") << 8 << 250 << 200 << 0 << 1;
    QTest::newRow("8: right column") << 8 << 350 << 160 << 0 << 4;
    QTest::newRow("2: right lower half") << 2 << 300 << 290 << 0 << 2;
    QTest::newRow("6: right middle") << 6 << 300 << 150 << 0 << 3;
    QTest::newRow("10: second big pane") << 10 << 390 << 140 << 0 << 2;
    QTest::newRow("13: row 1 column 3") << 13 << 390 << 100 << 0 << 5;
    // The column at x = 399 lies outside the 399-wide grid, yet it still maps to the last pane.
    QTest::newRow("9: leftover strip at the right") << 9 << 399 << 299 << 0 << 9;
    QTest::newRow("4: left of the window") << 4 << -5 << 10 << 0 << 1;
    // With a page start of 60 and 16 panes, only positions 1 to 4 (indexes 61 to 64) exist. A
    // point over a later pane returns the final argument, 7, unchanged.
    QTest::newRow("16: past the last pane keeps selection") << 16 << 350 << 250 << 60 << 7;
    QTest::newRow("16: last pane that exists") << 16 << 350 << 10 << 60 << 4;
  }
  void paneUnderPoint() {
    QFETCH(int, count);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, pageStart);
    QFETCH(int, pane);
    SplitLayout l;
    QVERIFY(kw::ui::LayoutOf(count, &l));
    QCOMPARE(kw::ui::PaneAt(l, 400, 300, x, y, pageStart, 7), pane);
  }

  void aTinyWindowHasNoZeroSizedCells() {
    SplitLayout l;
    QVERIFY(kw::ui::LayoutOf(64, &l));
    // Each of the 8 cells in a 5-pixel window would have integer size 0. The expected 4 * 8 + 4 +
    // 1 means the point (4, 4) lands in row 4, column 4, so cells count as at least one pixel.
    QCOMPARE(kw::ui::PaneAt(l, 5, 5, 4, 4, 0, 1), 4 * 8 + 4 + 1);
    const PaneBox r = kw::ui::PaneRect(l, 1, 5, 5, 4);
    QVERIFY(r.Empty());
    // The rectangle is empty but not inverted.
    QVERIFY(r.right >= r.left && r.bottom >= r.top);
  }

  void titleAndPicture() {
    const PaneBox pane{2, 2, 198, 148};
    // The title takes the top 16 pixels (rows 2 to 18), and the picture takes the rest (rows 18 to
    // 148).
    QCOMPARE(kw::ui::TitleRect(pane, 16), (PaneBox{2, 2, 198, 18}));
    QCOMPARE(kw::ui::PictureRect(pane, 16), (PaneBox{2, 18, 198, 148}));
    QVERIFY(kw::ui::TitleRect(pane, 0).Empty());
    QCOMPARE(kw::ui::PictureRect(pane, 0), pane);
    // A pane lower than its title: the title keeps inside it, no picture is left.
    const PaneBox low{2, 100, 198, 110};
    // A pane only 10 pixels high clips its title to itself.
    QCOMPARE(kw::ui::TitleRect(low, 16), low);
    QVERIFY(kw::ui::PictureRect(low, 16).Empty());
    QVERIFY(kw::ui::PictureRect(PaneBox{}, 16).Empty());
  }

  void pagingKeepsTheSelectedPane() {
    // 16 panes, pane 11 selected, then 4: page 8, position 3; and back.
    const PagePos four = kw::ui::PageForSplit({0, 11}, 4);
    QCOMPARE(four.pageStart, 8);
    QCOMPARE(four.selected, 3);
    const PagePos sixteen = kw::ui::PageForSplit(four, 16);
    QCOMPARE(sixteen.pageStart, 0);
    QCOMPARE(sixteen.selected, 11);
    const PagePos six = kw::ui::PageForSplit({60, 4}, 6);
    QCOMPARE(six.pageStart + six.selected, 64);
    QCOMPARE(six.pageStart % 6, 0);

    // From start 62 only positions 1 and 2 exist (indexes 63 and 64). Position 2 is kept, while
    // position 5 falls past them and becomes 1.
    QCOMPARE(kw::ui::PageForStart({0, 2}, 62).selected, 2);
    const PagePos past = kw::ui::PageForStart({0, 5}, 62);
    QCOMPARE(past.pageStart, 62);
    QCOMPARE(past.selected, 1);
    // For each of these starts, both the start and the position stay as they were.
    for (int refused : {-1, 64, 0}) {
      const PagePos same = kw::ui::PageForStart({0, 5}, refused);
      QCOMPARE(same.pageStart, 0);
      QCOMPARE(same.selected, 5);
    }
  }
};

// No application object is created; the tests only call geometry functions and build no widgets.
QTEST_APPLESS_MAIN(SplitLayoutTest)
#include "split_layout_test.moc"
