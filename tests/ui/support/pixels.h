#pragma once
// Pixel counts over grabbed widget images, as a user would see the widget.
#include <QColor>
#include <QImage>
#include <QRect>

namespace kw::test {

// Share of the pixels of area that are not black.
inline double LitShare(const QImage& image, const QRect& area) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  const QRect r = area.intersected(img.rect());
  if (r.isEmpty()) return 0;
  qint64 lit = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0) ++lit;
  return double(lit) / (qint64(r.width()) * r.height());
}

inline double LitShare(const QImage& image) {
  return LitShare(image, image.rect());
}

// Pixels of colour in area, leaving out those inside `except`.
inline int ColourPixels(const QImage& image, const QRect& area, QColor colour,
                        const QRect& except = {}) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  const QRect r = area.intersected(img.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (!except.contains(x, y) && QColor(img.pixel(x, y)) == colour) ++n;
  return n;
}

}  // namespace kw::test
