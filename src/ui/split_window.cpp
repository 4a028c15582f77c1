/*
 * The split window paints the whole view from one library framebuffer. Layout computes each pane's
 * rectangles from the split layout and the page, and points each item's display target at its
 * picture area. paintEvent copies the framebuffer only into the picture areas of panes that play,
 * then draws borders, the selection frame and titles over it. A full-screen form takes over the
 * selected item's target until it is left. Host window messages blank or retitle single panes.
 */
#include "ui/split_window.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <functional>

namespace kw::ui {
namespace {

QColor GdiColor(int c) {
  // Colours are 0x00BBGGRR, so the low byte is red: kRed 0x0000FF gives pure red.
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
QRect ToQRect(const PaneBox& b) {
  // QRect takes a width and a height, which matches the exclusive right and bottom of PaneBox.
  return {b.left, b.top, b.Width(), b.Height()};
}
TxRect ToTxRect(const PaneBox& b) {
  return {b.left, b.top, b.right, b.bottom};
}

// A font whose lines are about `height` pixels high (ascent plus descent), the way a
// window system's font height is given.
QFont FontOfHeight(const QFont& base, int height, bool bold = false) {
  QFont f(base);
  // The pixel size is 6/7 of the line height, for example a 16-pixel title gets 13-pixel glyphs.
  f.setPixelSize(std::max(1, height * 6 / 7));
  f.setBold(bold);
  return f;
}

constexpr int kBlack = 0x000000;
constexpr int kRed = 0x0000FF;
constexpr int kYellow = 0x00FFFF;
constexpr int kTitleBackground = 11506038;

}  // namespace

// The full-screen form: a borderless, always-on-top black window showing one picture; a
// double click or any key leaves full screen.
class SplitFullScreenForm : public PictureWidget {
 public:
  SplitFullScreenForm(QWidget* owner, std::function<void()> leave, std::function<void()> resized)
      : PictureWidget(owner), leave_(std::move(leave)), resized_(std::move(resized)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setObjectName("FullScreenForm");
    setFocusPolicy(Qt::StrongFocus);
    hide();
  }

 protected:
  // Any key or a double click calls the owner's leave callback, which is FullScreenOff.
  void keyPressEvent(QKeyEvent*) override { leave_(); }
  void mouseDoubleClickEvent(QMouseEvent*) override { leave_(); }
  void resizeEvent(QResizeEvent* event) override {
    PictureWidget::resizeEvent(event);
    // After a resize the owner re-targets the full-screen item to the new form size.
    resized_();
  }

 private:
  std::function<void()> leave_;
  std::function<void()> resized_;
};

TSplitWindowEx::TSplitWindowEx(QWidget* parent) : PictureWidget(parent) {
  for (int i = 0; i < kMaxPanes; ++i) {
    // Items are numbered 1 to 64 and each starts with this window's library handle as its display
    // handle.
    items_[i] = std::make_unique<TDspItem>(this, i + 1);
    items_[i]->dsp_.DspHandle = Handle();
  }
  colors_ = {kBlack, kYellow, kRed};
  titleFontColor_ = kYellow;
  titlebgColor_ = kTitleBackground;
  resize(320, 240);
  // The form starts hidden; its callbacks route leaving and resizing back to this window.
  fullScreen_ = new SplitFullScreenForm(
      this, [this] { FullScreenOff(); }, [this] { SetFullScreenTarget(); });
  connect(Window(), &KwWindow::message, this, &TSplitWindowEx::OnWindowMessage);
  // splitNum_ starts at 0, so this call passes the unchanged check and performs the first layout.
  SetSplitNum(4);
}

TSplitWindowEx::~TSplitWindowEx() = default;

void TSplitWindowEx::SetSplitNum(int splitNum) {
  SplitLayout layout;
  if (splitNum == splitNum_ || !LayoutOf(splitNum, &layout)) return;
  // Full screen is left first, so that the full-screen item's target returns to this window before
  // the layout changes.
  FullScreenOff();
  layout_ = layout;
  page_ = PageForSplit(page_, splitNum);
  splitNum_ = splitNum;
  // Every item's target is re-pointed at this window's handle; Layout then gives each target its
  // rectangle.
  for (auto& item : items_) Kw_SetDspInfo(&item->dsp_, Handle(), item->dsp_.Channel, nullptr);
  Layout();
  update();
}

void TSplitWindowEx::SetColor(int index, int color) {
  if (index < 0 || index >= static_cast<int>(colors_.size())) return;
  colors_[index] = color;
  update();
}

void TSplitWindowEx::SetLineWidth(int width) {
  if (width < 0) return;
  lineWidth_ = width;
  // Line width, title visibility and title height change the pane rectangles, so these setters
  // re-run Layout; the colour setters only repaint.
  Layout();
  update();
}

void TSplitWindowEx::SetTitleShow(bool show) {
  titleShow_ = show;
  Layout();
  update();
}

void TSplitWindowEx::SetTitleHeight(int height) {
  if (height < 0 || height >= 33) return;
  titleHeight_ = height;
  Layout();
  update();
}

void TSplitWindowEx::SetTitleFontColor(int color) {
  titleFontColor_ = color;
  update();
}

void TSplitWindowEx::SetTitlebgColor(int color) {
  titlebgColor_ = color;
  update();
}

void TSplitWindowEx::SetTitleGlyph(const QPixmap& glyph) {
  titleGlyph_ = glyph;
  update();
}

void TSplitWindowEx::SetTitleStateImgLst(const QList<QPixmap>& images) {
  stateImages_ = images;
  update();
}

void TSplitWindowEx::SetTitleStateDisImgLst(const QList<QPixmap>& images) {
  stateDisImages_ = images;
  update();
}

void TSplitWindowEx::SetText(const QString& text) {
  text_ = text;
  update();
}

void TSplitWindowEx::SetPageStart(int pageStart) {
  const PagePos next = PageForStart(page_, pageStart);
  // PageForStart returns the old position for an unchanged or out-of-range start, so nothing
  // happens then.
  if (next.pageStart == page_.pageStart) return;
  page_ = next;
  Layout();
  update();
}

void TSplitWindowEx::SelectPane(int position) {
  // A position beyond the current count or past pane 64 is ignored; no Layout is needed because
  // only the frame moves.
  if (position < 1 || position > splitNum_ || page_.pageStart + position > kMaxPanes) return;
  page_.selected = position;
  update();
}

TDspItem* TSplitWindowEx::Item(int index) const {
  return index >= 1 && index <= kMaxPanes ? items_[index - 1].get() : nullptr;
}

int TSplitWindowEx::PaneAt(const QPoint& point) const {
  return kw::ui::PaneAt(layout_, width(), height(), point.x(), point.y(), page_.pageStart,
                        page_.selected);
}

QWidget* TSplitWindowEx::FullScreenForm() const {
  return fullScreen_;
}

void TSplitWindowEx::FullScreenOn() {
  TDspItem* item = SelectedItem();
  // This needs a selected item, and it does nothing while a pane is already full screen.
  if (fullScreenItem_ || !fullScreen_ || !item) return;
  const QScreen* s = screen();
  // Without a screen the form falls back to 800×600.
  fullScreen_->setGeometry(s ? s->geometry() : QRect(0, 0, 800, 600));
  fullScreen_->show();
  fullScreen_->raise();
  fullScreen_->activateWindow();
  fullScreen_->setFocus();
  // fullScreenItem_ is set before SetFullScreenTarget, which returns early while it is null.
  fullScreenItem_ = item;
  SetFullScreenTarget();
  emit OnResize();
}

void TSplitWindowEx::FullScreenOff() {
  if (!fullScreenItem_) return;
  fullScreen_->hide();
  TDspItem* item = fullScreenItem_;
  // Clearing fullScreenItem_ first lets Layout place the panes again instead of only re-targeting
  // the full-screen form.
  fullScreenItem_ = nullptr;
  Kw_SetDspInfo(&item->dsp_, Handle(), item->dsp_.Channel, nullptr);
  Layout();
  update();
  emit OnDblClick();
  emit OnResize();
}

void TSplitWindowEx::SetFullScreenTarget() {
  if (!fullScreenItem_) return;
  // The full-screen item draws over the whole form, through the form's own handle.
  const TxRect all{0, 0, fullScreen_->width(), fullScreen_->height()};
  Kw_SetDspInfo(&fullScreenItem_->dsp_, fullScreen_->Handle(), fullScreenItem_->dsp_.Channel, &all);
}

void TSplitWindowEx::Layout() {
  Layout(false);
}

void TSplitWindowEx::Layout(bool framebufferFresh) {
  // In full screen only the full-screen target is kept current; the panes are placed again on
  // leaving.
  if (fullScreenItem_) {
    SetFullScreenTarget();
    return;
  }
  const int th = titleShow_ ? titleHeight_ : 0;
  bool moved = false;
  for (auto& item : items_) {
    // An item's position is its index minus the page start: with pageStart 4 and four panes, items
    // 5 to 8 get positions 1 to 4, and all other items get an empty pane.
    const int position = item->index_ - page_.pageStart;
    PaneBox pane;
    if (position >= 1 && position <= splitNum_) {
      pane = PaneRect(layout_, position, width(), height(), lineWidth_);
      item->position_ = position;
    }
    const PaneBox picture = PictureRect(pane, th);
    // moved records whether any picture area changed, which would leave old pixels in the
    // framebuffer.
    moved = moved || picture != item->picture_;
    item->pane_ = pane;
    item->title_ = TitleRect(pane, th);
    item->picture_ = picture;
    // A pane off the page gets an empty target, so its picture lands nowhere.
    const TxRect target = ToTxRect(picture);
    Kw_SetDspInfo(&item->dsp_, item->dsp_.DspHandle, item->dsp_.Channel, &target);
  }
  // Blank snapshots describe the old framebuffer, so they are dropped whenever it is cleared or
  // made anew.
  if (moved || framebufferFresh) {
    if (!framebufferFresh) Window()->Clear();
    for (auto& item : items_) item->blankedPicture_ = QImage();
  }
}

void TSplitWindowEx::paintEvent(QPaintEvent*) {
  // Layout runs before painting so that the targets match the current size and page.
  Layout();
  QPainter painter(this);
  painter.fillRect(rect(), GdiColor(ColorBrush()));
  const QImage& frame = Window()->Grab();
  for (int p = 1; p <= splitNum_; ++p)
    if (TDspItem* item = Item(page_.pageStart + p)) PaintPanePicture(painter, frame, *item);

  painter.setBrush(Qt::NoBrush);
  QPen border(GdiColor(ColorBorder()), lineWidth_);
  border.setJoinStyle(Qt::MiterJoin);
  painter.setPen(border);
  for (int p = 1; p <= splitNum_; ++p) {
    // The border pen is centred on the cell edges; half of it falls into the inset that PaneRect
    // left.
    const PaneBox c = PaneCellBox(layout_, p, width(), height());
    painter.drawRect(QRectF(c.left, c.top, c.Width(), c.Height()));
  }
  if (const TDspItem* sel = SelectedItem(); sel && !sel->pane_.Empty()) {
    // The selection pen is half the line width. grown widens the pane box, so the frame covers the
    // border drawn around it.
    const int pen = lineWidth_ / 2;
    const PaneBox& r = sel->pane_;
    const PaneBox grown{r.left - pen / 2, r.top - pen / 2, r.right + pen, r.bottom + pen};
    QPen selection(GdiColor(ColorSelected()), pen);
    selection.setJoinStyle(Qt::MiterJoin);
    painter.setPen(selection);
    // The outline runs through the last column and row inside the rectangle.
    painter.drawRect(QRectF(grown.left, grown.top, grown.Width() - 1, grown.Height() - 1));
  }
  // Titles are drawn last, on top of the pictures and the lines.
  for (int p = 1; p <= splitNum_; ++p)
    if (TDspItem* item = Item(page_.pageStart + p)) PaintTitle(painter, *item);
}

void TSplitWindowEx::PaintPanePicture(QPainter& painter, const QImage& frame, TDspItem& item) {
  if (!item.HasPlayObject() || item.picture_.Empty() || frame.isNull()) return;
  const QRect r = ToQRect(item.picture_).intersected(frame.rect());
  if (r.isEmpty()) return;
  // After a kBlankPane notice the pane stays blank while the framebuffer still equals the
  // snapshot. The first different frame drops the snapshot, and the picture shows again.
  if (!item.blankedPicture_.isNull()) {
    if (frame.copy(r) == item.blankedPicture_) return;
    item.blankedPicture_ = QImage();
  }
  painter.drawImage(r.topLeft(), frame, r);
}

void TSplitWindowEx::PaintTitle(QPainter& painter, const TDspItem& item) {
  const QRect pane = ToQRect(item.pane_);
  if (pane.isEmpty()) return;
  painter.setPen(GdiColor(titleFontColor_));
  if (titleShow_) {
    const QRect title = ToQRect(item.title_);
    if (!title.isEmpty()) {
      // The glyph is stretched over the title strip; without a glyph the strip is filled with the
      // title background colour.
      if (!titleGlyph_.isNull())
        painter.drawPixmap(title, titleGlyph_);
      else
        painter.fillRect(title, GdiColor(titlebgColor_));
      painter.setFont(FontOfHeight(font(), titleHeight_));
      painter.drawText(title.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item.caption_);
      // Status icons run leftward from the title's right end, spaced by the first image's width
      // plus 2. Flag i is drawn only when the chosen list holds at least i images.
      for (int i = 1; i <= TDspItem::kStateFlags; ++i) {
        const QList<QPixmap>& list = item.State(i) ? stateImages_ : stateDisImages_;
        if (list.size() < i) continue;
        const int x = item.title_.right - lineWidth_ - i * (list.front().width() + 2);
        painter.drawPixmap(x, item.title_.top + 1, list[i - 1]);
      }
    }
    // The message text shows while flag 1 is off, at 1/8 of the pane height.
    if (!item.State(1) && !text_.isEmpty()) {
      painter.setFont(FontOfHeight(font(), pane.height() / 8));
      painter.drawText(pane, Qt::AlignCenter, text_);
    }
  } else if ((!item.HasPlayObject() || !item.State(1)) && !text_.isEmpty()) {
    painter.setFont(FontOfHeight(font(), pane.height() / 12, true));
    painter.drawText(pane, Qt::AlignCenter, text_);
  }
}

void TSplitWindowEx::resizeEvent(QResizeEvent* event) {
  PictureWidget::resizeEvent(event);
  // A resize makes a new framebuffer, so Layout skips the clear.
  Layout(true);
  emit OnResize();
}

void TSplitWindowEx::OnWindowMessage(unsigned msg, int wParam, int lParam) {
  // lParam is a position on the current page, 1 to SplitNum.
  if (msg != kPaneNotice || lParam < 1 || lParam > splitNum_) return;
  TDspItem* item = Item(page_.pageStart + lParam);
  if (!item) return;
  if (wParam == kBlankPane) {
    const QImage& frame = Window()->Grab();
    const QRect r = ToQRect(item->picture_).intersected(frame.rect());
    // The current picture is saved as a snapshot, which PaintPanePicture then hides until the
    // frame changes.
    item->blankedPicture_ = r.isEmpty() ? QImage() : frame.copy(r);
    update(ToQRect(item->pane_));
  } else if (wParam == kRedrawTitle) {
    update(ToQRect(item->title_));
  }
}

void TSplitWindowEx::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // The press selects the pane under the point; a position SelectPane rejects leaves the selection
  // as it was, and OnSelected is still emitted.
  const int pane = PaneAt(at);
  SelectPane(pane);
  emit OnSelected(SelectedItem(), page_.selected);
  emit OnMouseDown(event->button(), event->modifiers(), at.x(), at.y(), pane);
}

void TSplitWindowEx::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  emit OnMouseUp(event->button(), event->modifiers(), at.x(), at.y(), PaneAt(at));
}

void TSplitWindowEx::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  emit OnMouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
}

void TSplitWindowEx::mouseDoubleClickEvent(QMouseEvent*) {
  const TDspItem* item = SelectedItem();
  // Full screen needs double clicks enabled and a playing selected pane; OnDblClick is emitted in
  // every case.
  if (canDblClick_ && item && item->HasPlayObject()) FullScreenOn();
  emit OnDblClick();
}

void TSplitWindowEx::dragEnterEvent(QDragEnterEvent* event) {
  // Every proposed drag is accepted; the host decides in OnDragDrop what to do with the data.
  event->acceptProposedAction();
}

void TSplitWindowEx::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
}

void TSplitWindowEx::dropEvent(QDropEvent* event) {
  const QPoint at = event->position().toPoint();
  // The pane under the drop point is selected before OnDragDrop is emitted, so the handler sees
  // the target as the selected item.
  const int pane = PaneAt(at);
  SelectPane(pane);
  event->acceptProposedAction();
  emit OnDragDrop(event->mimeData(), at.x(), at.y(), pane);
}

}  // namespace kw::ui
