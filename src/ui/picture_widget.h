#pragma once
// PictureWidget: shows the framebuffer of a library window (KwWindow) that is as large
// as the widget, and repaints when the library presents a new picture. A renderer draws
// into it through a display target whose DspHandle is Handle() and whose DspRect lies in
// the widget (0, 0 .. width, height for the whole widget).
//
// Per picture: the present queues one repaint; the paint copies the framebuffer once
// into a reused image and draws it. Subclasses that draw over the picture (frames,
// titles) override paintEvent and call PaintPicture first.
//
// Threads: user-interface thread only (KwWindow brings the library's calls there).
// Ownership: owns its KwWindow.
#include <QWidget>

#include "ui/kw_window.h"

namespace kw::ui {

class PictureWidget : public QWidget {
  Q_OBJECT
 public:
  explicit PictureWidget(QWidget* parent = nullptr);

  // The library window handle: the DspHandle for display targets of this widget.
  int Handle() const { return window_->Handle(); }
  KwWindow* Window() const { return window_; }
  // Number of presents that reached the widget (for status displays and tests).
  quint64 Presents() const { return presents_; }

 signals:
  void pictureArrived();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Draws the framebuffer's part inside rect (widget coordinates) at the same place.
  void PaintPicture(QPainter& painter, const QRect& rect);

 private:
  KwWindow* window_;
  quint64 presents_ = 0;
};

}  // namespace kw::ui
