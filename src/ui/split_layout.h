#pragma once
// The geometry of the split window, free of widgets: the thirteen split counts and their
// layouts, the rectangle of each pane, its title strip and picture area, the pane under a
// point, and the paging rules that keep the selected pane when the count changes.
//
// Rectangles are Left, Top, Right, Bottom with Right and Bottom exclusive, the form of a
// display target's DspRect.
namespace kw::ui {

inline constexpr int kMaxPanes = 64;

struct PaneBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const PaneBox&, const PaneBox&) = default;
};

// Layout type 0..5 and n (unit cells per row and column) of a split count.
struct SplitLayout {
  int type = 0;
  int n = 1;
};

// The layout of splitNum; false for a count that has none (3, 65, ...).
bool LayoutOf(int splitNum, SplitLayout* layout);

// The unit cells a pane covers: column and row of its top left cell and its extent.
struct CellSpan {
  int column = 0;
  int row = 0;
  int columns = 1;
  int rows = 1;
};
CellSpan PaneCells(const SplitLayout& layout, int pane);

// The size of one unit cell of a window of width x height (layout 1: the full height).
int CellWidth(const SplitLayout& layout, int width);
int CellHeight(const SplitLayout& layout, int height);

// The cells of a pane without the line inset: where the border lines run.
PaneBox PaneCellBox(const SplitLayout& layout, int pane, int width, int height);
// The pane rectangle: the cells inset by half the line width at left and top and made
// smaller by the whole line width.
PaneBox PaneRect(const SplitLayout& layout, int pane, int width, int height, int lineWidth);
// The title strip at the pane's top (titleHeight 0: empty) and the picture area below it.
PaneBox TitleRect(const PaneBox& pane, int titleHeight);
PaneBox PictureRect(const PaneBox& pane, int titleHeight);

// The pane (1-based position on the page) under the point. A point on the leftover
// pixels right of or below the last cell counts for the last cell. When pageStart +
// pane would pass the last of the 64 panes, the selected position is the answer.
int PaneAt(const SplitLayout& layout, int width, int height, int x, int y, int pageStart,
           int selected);

// Paging.
struct PagePos {
  int pageStart = 0;  // 0-based absolute index of the first pane shown
  int selected = 1;   // 1-based position of the selected pane on the page
};
// A new split count keeps the absolute index of the selected pane.
PagePos PageForSplit(const PagePos& now, int splitNum);
// A new page start (0..63, else unchanged): the selection goes back to 1 when it would
// pass the last pane.
PagePos PageForStart(const PagePos& now, int pageStart);

}  // namespace kw::ui
