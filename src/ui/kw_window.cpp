#include "ui/kw_window.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "kwsdk/kwsdk.h"

namespace kw::ui {
namespace {

// Live windows by handle. A callback looks its window up under the lock and queues its
// call while still holding it, so the object cannot go away in between (its destructor
// takes the lock to leave the registry).
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}
std::unordered_map<int, KwWindow*>& Registry() {
  static std::unordered_map<int, KwWindow*> r;
  return r;
}

}  // namespace

KwWindow::KwWindow(int width, int height, QObject* parent) : QObject(parent) {
  size_ = QSize(std::max(1, width), std::max(1, height));
  hwnd_ = KwWnd_Create(size_.width(), size_.height(), &KwWindow::OnMessage, 0);
  if (hwnd_ == 0) return;
  {
    std::lock_guard lock(RegistryLock());
    Registry()[hwnd_] = this;
  }
  KwWnd_SetPresent(hwnd_, &KwWindow::OnPresent, 0);
}

KwWindow::~KwWindow() {
  if (hwnd_ == 0) return;
  {
    std::lock_guard lock(RegistryLock());
    Registry().erase(hwnd_);
  }
  KwWnd_Destroy(hwnd_);
}

void KwWindow::Resize(int width, int height) {
  const QSize s(std::max(1, width), std::max(1, height));
  if (s == size_) return;
  size_ = s;
  if (hwnd_ != 0) KwWnd_SetSize(hwnd_, s.width(), s.height());
}

void KwWindow::Clear() {
  if (hwnd_ == 0) return;
  // The library blackens a framebuffer whenever its size changes and leaves it alone when
  // the size stays; one row more for a moment is the change that clears it.
  KwWnd_SetSize(hwnd_, size_.width(), size_.height() + 1);
  KwWnd_SetSize(hwnd_, size_.width(), size_.height());
}

const QImage& KwWindow::Grab() {
  if (hwnd_ == 0) {
    image_ = QImage();
    return image_;
  }
  int w = 0;
  int h = 0;
  KwWnd_GetSize(hwnd_, &w, &h);
  if (w <= 0 || h <= 0) {
    image_ = QImage();
    return image_;
  }
  // BGRA with an unused fourth byte is Qt's RGB32 on a little-endian machine.
  if (image_.size() != QSize(w, h)) image_ = QImage(w, h, QImage::Format_RGB32);
  if (!KwWnd_ReadPixels(hwnd_, image_.bits(), static_cast<int>(image_.bytesPerLine())))
    image_.fill(Qt::black);
  return image_;
}

void KwWindow::OnPresent(int hwnd, int) {
  std::lock_guard lock(RegistryLock());
  auto it = Registry().find(hwnd);
  if (it == Registry().end()) return;
  KwWindow* w = it->second;
  if (w->presentPending_.exchange(true)) return;
  w->receiver_.Post([w] { w->DeliverPresent(); });
}

void KwWindow::OnMessage(int hwnd, unsigned msg, int wParam, int lParam, int) {
  std::lock_guard lock(RegistryLock());
  auto it = Registry().find(hwnd);
  if (it == Registry().end()) return;
  KwWindow* w = it->second;
  w->receiver_.Post([w, msg, wParam, lParam] { emit w->message(msg, wParam, lParam); });
}

void KwWindow::DeliverPresent() {
  presentPending_ = false;
  emit presented();
}

}  // namespace kw::ui
