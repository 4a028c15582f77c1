/*
 * Pure arithmetic for the split window. LayoutOf turns a split count into a layout type and a grid
 * size n. PaneCells and PaneForCell map between panes and unit cells, in opposite directions. The
 * box functions turn cells into pixels, and the paging functions move the page start and the
 * selection.
 */
#include "ui/split_layout.h"

#include <algorithm>

namespace kw::ui {

bool LayoutOf(int splitNum, SplitLayout* layout) {
  SplitLayout l;
  switch (splitNum) {
    case 1:
    case 4:
    case 9:
    case 16:
    case 25:
    case 36:
    case 49:
    case 64: {
      // A square count gets type 0 and n equal to its square root, for example 36 gives n 6.
      int n = 1;
      while (n * n < splitNum) ++n;
      l = {0, n};
      break;
    }
    case 2:
      l = {1, 2};
      break;
    case 6:
      l = {2, 3};
      break;
    case 8:
      l = {3, 4};
      break;
    case 10:
      l = {4, 4};
      break;
    case 13:
      l = {5, 4};
      break;
    default:
      return false;
  }
  if (layout) *layout = l;
  return true;
}

CellSpan PaneCells(const SplitLayout& layout, int pane) {
  const int p = pane;
  switch (layout.type) {
    case 1:
      // Type 1 puts two panes side by side; CellHeight gives each the full height.
      return {p - 1, 0, 1, 1};
    case 2:
      // Type 2 (n 3): pane 1 covers 2×2 cells, panes 2 and 3 fill column 2, and panes 4 to 6 fill
      // row 2.
      if (p == 1) return {0, 0, 2, 2};
      if (p <= 3) return {2, p - 2, 1, 1};
      return {p - 4, 2, 1, 1};
    case 3:
      // Type 3 (n 4): pane 1 covers 3×3 cells, panes 2 to 4 fill column 3, and panes 5 to 8 fill
      // row 3.
      if (p == 1) return {0, 0, 3, 3};
      if (p <= 4) return {3, p - 2, 1, 1};
      return {p - 5, 3, 1, 1};
    case 4:
      // Type 4 (n 4): panes 1 and 2 are 2×2 in the top half, and panes 3 to 10 run four per row
      // below.
      if (p <= 2) return {2 * (p - 1), 0, 2, 2};
      return {(p - 3) % 4, 2 + (p - 3) / 4, 1, 1};
    case 5:
      // Type 5 (n 4): pane 1 is 2×2, panes 2 and 3 sit right of it in row 0, panes 4 and 5 in row
      // 1, and panes 6 to 13 fill rows 2 and 3.
      if (p == 1) return {0, 0, 2, 2};
      if (p <= 3) return {p, 0, 1, 1};
      if (p <= 5) return {p - 2, 1, 1, 1};
      return {(p - 6) % 4, 2 + (p - 6) / 4, 1, 1};
    default:
      return {(p - 1) % layout.n, (p - 1) / layout.n, 1, 1};
  }
}

int CellWidth(const SplitLayout& layout, int width) {
  // Integer division leaves up to n - 1 pixels unused at the right, for example 320 / 3 gives
  // cells of 106 with 2 pixels over.
  return width / layout.n;
}

int CellHeight(const SplitLayout& layout, int height) {
  return layout.type == 1 ? height : height / layout.n;
}

PaneBox PaneCellBox(const SplitLayout& layout, int pane, int width, int height) {
  const CellSpan c = PaneCells(layout, pane);
  const int cw = CellWidth(layout, width);
  const int ch = CellHeight(layout, height);
  return {c.column * cw, c.row * ch, (c.column + c.columns) * cw, (c.row + c.rows) * ch};
}

PaneBox PaneRect(const SplitLayout& layout, int pane, int width, int height, int lineWidth) {
  const PaneBox cells = PaneCellBox(layout, pane, width, height);
  PaneBox r;
  // The inset keeps the pane inside a border line of lineWidth drawn centred on the cell edges.
  // With n 2, 320×240 and lineWidth 4, pane 4 has cells {160,120,320,240} and the rect
  // {162,122,318,238}.
  r.left = cells.left + lineWidth / 2;
  r.top = cells.top + lineWidth / 2;
  // The max stops a line wider than the cell from giving a negative size.
  r.right = std::max(r.left, r.left + cells.Width() - lineWidth);
  r.bottom = std::max(r.top, r.top + cells.Height() - lineWidth);
  return r;
}

PaneBox TitleRect(const PaneBox& pane, int titleHeight) {
  if (pane.Empty()) return {};
  return {pane.left, pane.top, pane.right,
          std::min(pane.bottom, pane.top + std::max(0, titleHeight))};
}

PaneBox PictureRect(const PaneBox& pane, int titleHeight) {
  if (pane.Empty()) return {};
  return {pane.left, TitleRect(pane, titleHeight).bottom, pane.right, pane.bottom};
}

namespace {

// The pane that covers unit cell `cell` (row × n + column + 1).
int PaneForCell(int type, int cell) {
  switch (type) {
    case 1:
      // This inverts PaneCells: with n 2, cells 1 and 3 form the left column, so they belong to
      // pane 1.
      return cell == 1 || cell == 3 ? 1 : 2;
    case 2:
      if (cell == 3) return 2;
      if (cell >= 6 && cell <= 9) return cell - 3;
      return 1;
    case 3:
      if (cell == 4 || cell == 8 || cell == 12) return cell / 4 + 1;
      if (cell >= 13 && cell <= 16) return cell - 8;
      return 1;
    case 4:
      if (cell == 3 || cell == 4 || cell == 7 || cell == 8) return 2;
      if (cell >= 9 && cell <= 16) return cell - 6;
      return 1;
    case 5:
      if (cell == 3 || cell == 4) return cell - 1;
      if (cell >= 7 && cell <= 16) return cell - 3;
      return 1;
    default:
      return cell;
  }
}

}  // namespace

int PaneAt(const SplitLayout& layout, int width, int height, int x, int y, int pageStart,
           int selected) {
  const int n = layout.n;
  // The max of 1 avoids a division by zero when the window is narrower than n pixels.
  const int cw = std::max(1, width / n);
  const int ch = std::max(1, height / n);
  // The clamp sends leftover pixels and negative coordinates to the nearest edge cell.
  const int column = std::clamp(x / cw, 0, n - 1);
  const int row = std::clamp(y / ch, 0, n - 1);
  const int pane = PaneForCell(layout.type, row * n + column + 1);
  return pageStart + pane > kMaxPanes ? selected : pane;
}

PagePos PageForSplit(const PagePos& now, int splitNum) {
  const int a = now.pageStart + now.selected;
  // The selected pane's 1-based absolute index a picks the page containing it. From pageStart 4,
  // selected 3 (a 7) and splitNum 6, the result is pageStart 6, selected 1.
  return {splitNum * ((a - 1) / splitNum), (a - 1) % splitNum + 1};
}

PagePos PageForStart(const PagePos& now, int pageStart) {
  if (pageStart == now.pageStart || pageStart < 0 || pageStart >= kMaxPanes) return now;
  // From selected 9, a start of 60 would reach pane 69, so the selection becomes 1.
  return {pageStart, pageStart + now.selected > kMaxPanes ? 1 : now.selected};
}

}  // namespace kw::ui
