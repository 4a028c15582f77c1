#pragma once
// TSplitWindowEx: a picture window divided into panes (1, 2, 4, 6, 8, 9, 10, 13, 16, 25,
// 36, 49 or 64 of them), one video picture per pane. It draws the pane borders, the frame
// of the selected pane, per-pane titles with status icons and a centred message text,
// maps mouse positions to panes, pages through 64 panes and shows one pane full screen.
//
// Pictures: the whole window is one library window (Handle()). Every pane's display
// target names that window and the pane's picture rectangle, so a renderer that draws a
// pane's target draws into that part of the framebuffer. A paint shows the framebuffer
// only inside the picture rectangles of panes that have a play object; everything else is
// drawn by the window. When the panes move, the framebuffer is cleared and every target
// follows its pane.
//
// Colours are 0x00BBGGRR values, as hosts and the library's other interfaces give them.
//
// Threads: user-interface thread only; renderers read the items' display targets from
// their own threads (see TDspItem). Ownership: owns the 64 items and the full-screen form.
#include <QList>
#include <QPixmap>
#include <array>
#include <memory>

#include "ui/dsp_item.h"
#include "ui/picture_widget.h"
#include "ui/split_layout.h"

class QMimeData;

namespace kw::ui {

class SplitFullScreenForm;

class TSplitWindowEx : public PictureWidget {
  Q_OBJECT
  Q_PROPERTY(int SplitNum READ SplitNum WRITE SetSplitNum)
  Q_PROPERTY(int ColorBrush READ ColorBrush WRITE SetColorBrush)
  Q_PROPERTY(int ColorBorder READ ColorBorder WRITE SetColorBorder)
  Q_PROPERTY(int ColorSelected READ ColorSelected WRITE SetColorSelected)
  Q_PROPERTY(int LineWidth READ LineWidth WRITE SetLineWidth)
  Q_PROPERTY(bool TitleShow READ TitleShow WRITE SetTitleShow)
  Q_PROPERTY(int TitleHeight READ TitleHeight WRITE SetTitleHeight)
  Q_PROPERTY(int TitleFontColor READ TitleFontColor WRITE SetTitleFontColor)
  Q_PROPERTY(int TitlebgColor READ TitlebgColor WRITE SetTitlebgColor)
  Q_PROPERTY(QPixmap TitleGlyph READ TitleGlyph WRITE SetTitleGlyph)
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool CanDblClick READ CanDblClick WRITE SetCanDblClick)
  Q_PROPERTY(bool FullScreen READ FullScreen)
  Q_PROPERTY(int PageStart READ PageStart WRITE SetPageStart)
  Q_PROPERTY(int SelectedPosition READ SelectedPosition WRITE SelectPane)

 public:
  // The window message a host sends to redraw a pane's title (wParam kRedrawTitle) or to
  // blank the pane and redraw its title (kBlankPane); lParam is the position on the page.
  static constexpr unsigned kPaneNotice = 1224;
  static constexpr int kRedrawTitle = 30021;
  static constexpr int kBlankPane = 30022;

  explicit TSplitWindowEx(QWidget* parent = nullptr);
  ~TSplitWindowEx() override;

  int SplitNum() const { return splitNum_; }
  // Ignored when unchanged or not one of the thirteen counts. Leaves full screen, keeps
  // the selected pane's absolute index, and points every pane's target at this window.
  void SetSplitNum(int splitNum);
  int LayoutType() const { return layout_.type; }

  int ColorBrush() const { return colors_[0]; }
  int ColorBorder() const { return colors_[1]; }
  int ColorSelected() const { return colors_[2]; }
  void SetColorBrush(int color) { SetColor(0, color); }
  void SetColorBorder(int color) { SetColor(1, color); }
  void SetColorSelected(int color) { SetColor(2, color); }
  // Index 0 brush, 1 border, 2 selected; other indices are ignored.
  void SetColor(int index, int color);

  int LineWidth() const { return lineWidth_; }
  void SetLineWidth(int width);  // below 0 is ignored
  bool TitleShow() const { return titleShow_; }
  void SetTitleShow(bool show);
  int TitleHeight() const { return titleHeight_; }
  void SetTitleHeight(int height);  // accepted only from 0 to 32
  int TitleFontColor() const { return titleFontColor_; }
  void SetTitleFontColor(int color);
  int TitlebgColor() const { return titlebgColor_; }
  void SetTitlebgColor(int color);
  QPixmap TitleGlyph() const { return titleGlyph_; }
  void SetTitleGlyph(const QPixmap& glyph);  // a null pixmap: the title background colour
  // Status icons: image i - 1 of the enabled list for flag i on, of the disabled list off.
  QList<QPixmap> TitleStateImgLst() const { return stateImages_; }
  QList<QPixmap> TitleStateDisImgLst() const { return stateDisImages_; }
  void SetTitleStateImgLst(const QList<QPixmap>& images);
  void SetTitleStateDisImgLst(const QList<QPixmap>& images);
  QString Text() const { return text_; }
  void SetText(const QString& text);
  bool CanDblClick() const { return canDblClick_; }
  void SetCanDblClick(bool on) { canDblClick_ = on; }

  // Paging and selection.
  int PageStart() const { return page_.pageStart; }
  void SetPageStart(int pageStart);  // 0..63
  int SelectedPosition() const { return page_.selected; }
  // Selects the pane at position (1..SplitNum, on the 64 panes); others are ignored.
  void SelectPane(int position);
  // The item of index 1..64, else nullptr.
  TDspItem* Item(int index) const;
  TDspItem* SelectedItem() const { return Item(page_.pageStart + page_.selected); }
  // The pane position under a point of the window (see PaneAt of the layout).
  int PaneAt(const QPoint& point) const;

  // Full screen: the selected pane's picture on a borderless black top-level form.
  bool FullScreen() const { return fullScreenItem_ != nullptr; }
  void FullScreenOn();
  void FullScreenOff();
  QWidget* FullScreenForm() const;

 signals:
  void OnSelected(kw::ui::TDspItem* item, int index);
  void OnDblClick();
  void OnResize();
  // Mouse events with the pane position under the point (after the press has selected it).
  void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y, int pane);
  void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y, int pane);
  void OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  // A drop (when the host enabled drops with setAcceptDrops): the pane under the drop
  // point is selected first.
  void OnDragDrop(const QMimeData* data, int x, int y, int pane);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class TDspItem;

  // Places every pane; when a picture area moved, clears the framebuffer. Targets follow.
  void Layout();
  // framebufferFresh: the framebuffer was just made anew (a resize), no clear is needed.
  void Layout(bool framebufferFresh);
  void PaintPanePicture(QPainter& painter, const QImage& frame, TDspItem& item);
  void PaintTitle(QPainter& painter, const TDspItem& item);
  void OnWindowMessage(unsigned msg, int wParam, int lParam);
  void ItemChanged() { update(); }
  void SetFullScreenTarget();

  std::array<std::unique_ptr<TDspItem>, kMaxPanes> items_;
  int splitNum_ = 0;
  SplitLayout layout_;
  PagePos page_;
  std::array<int, 3> colors_{};
  int lineWidth_ = 4;
  bool titleShow_ = true;
  int titleHeight_ = 16;
  int titleFontColor_ = 0;
  int titlebgColor_ = 0;
  QPixmap titleGlyph_;
  QList<QPixmap> stateImages_;
  QList<QPixmap> stateDisImages_;
  QString text_;
  bool canDblClick_ = true;
  SplitFullScreenForm* fullScreen_ = nullptr;
  TDspItem* fullScreenItem_ = nullptr;
};

}  // namespace kw::ui
