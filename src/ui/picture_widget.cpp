/*
 * Wraps a KwWindow sized to the widget. Resizes are forwarded to it, and each presented signal is
 * counted, schedules a repaint and is re-emitted as pictureArrived. Painting copies the grabbed
 * framebuffer into the dirty rectangle.
 */
#include "ui/picture_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace kw::ui {

PictureWidget::PictureWidget(QWidget* parent)
    : QWidget(parent), window_(new KwWindow(std::max(1, width()), std::max(1, height()), this)) {
  // Every pixel of the paint rectangle gets either the image or black, so Qt need not clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(window_, &KwWindow::presented, this, [this] {
    ++presents_;
    update();
    emit pictureArrived();
  });
}

void PictureWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  PaintPicture(painter, event->rect());
}

void PictureWidget::resizeEvent(QResizeEvent* event) {
  window_->Resize(event->size().width(), event->size().height());
  QWidget::resizeEvent(event);
}

void PictureWidget::PaintPicture(QPainter& painter, const QRect& rect) {
  const QImage& image = window_->Grab();
  if (image.isNull()) {
    painter.fillRect(rect, Qt::black);
    return;
  }
  // With rect 800x600 and a 640x480 image, the 640x480 part is drawn and the remaining L-shape is
  // filled black below.
  const QRect r = rect.intersected(image.rect());
  painter.drawImage(r.topLeft(), image, r);
  // Outside the framebuffer (a resize not yet applied) stays black.
  if (r != rect) {
    QRegion rest(rect);
    rest -= QRegion(r);
    for (const QRect& part : rest) painter.fillRect(part, Qt::black);
  }
}

}  // namespace kw::ui
