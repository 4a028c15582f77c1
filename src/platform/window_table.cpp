/*
 * Keeps every window as a shared Window in a process-wide HandleTable. Each function looks the
 * handle up and holds the shared_ptr for the call, so a window removed meanwhile lives until the
 * call returns. Callbacks are shared_ptrs to const functions copied out under the gate lock, so
 * they run with no lock held, and a concurrent SetPresent or Close cannot destroy one mid-call.
 * DestroyWindow removes the handle first, so new lookups fail, then Close waits for threads still
 * inside. Posted messages hold only a weak_ptr, so one queued for a destroyed window is dropped.
 */
#include "platform/window_table.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/handle_table.h"
#include "platform/log.h"

namespace kw {

namespace {

// One window. The client area is guarded by pixMu; the callbacks, the destroyed flag and
// the list of threads currently inside a callback by gateMu.
class Window {
 public:
  // An empty proc leaves proc_ null, so Deliver returns false and PostWindowMessage refuses.
  explicit Window(WndProcFn proc) {
    if (proc) proc_ = std::make_shared<const WndProcFn>(std::move(proc));
  }

  // Client area --------------------------------------------------------------------
  std::mutex pixMu;
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;

  // Resizes and blackens the client area; the caller holds pixMu.
  void ResizeLocked(int w, int h) {
    // The product is taken in size_t; at the largest side, 8192 x 8192 x 4 bytes is 256 MiB.
    // Allocating before the swap means a bad_alloc leaves the old pixels and size intact.
    std::vector<uint8_t> fresh(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Byte 3 of each BGRA pixel is alpha; the other bytes stay zero, which is black.
    for (size_t i = 3; i < fresh.size(); i += 4) fresh[i] = kOpaque;
    pixels.swap(fresh);
    width = w;
    height = h;
  }

  // Callback gate --------------------------------------------------------------------
  // Marks the calling thread as inside a callback of this window. False once the
  // window is destroyed.
  bool Enter() {
    std::lock_guard lock(gateMu_);
    if (destroyed_) return false;
    // One entry per entry call, so a nested callback on the same thread adds another, and each
    // Leave removes one.
    inside_.push_back(std::this_thread::get_id());
    return true;
  }

  void Leave() {
    std::lock_guard lock(gateMu_);
    auto it = std::find(inside_.begin(), inside_.end(), std::this_thread::get_id());
    if (it != inside_.end()) inside_.erase(it);
    // Every Leave wakes Close so it re-checks who is still inside.
    left_.notify_all();
  }

  // Closes the gate and waits for every other thread to leave it. The callbacks are
  // released outside the lock (their captures may be large).
  void Close() {
    std::shared_ptr<const WndProcFn> proc;
    std::shared_ptr<const PresentFn> present;
    std::unique_lock lock(gateMu_);
    destroyed_ = true;
    const auto self = std::this_thread::get_id();
    // Waits until only entries of the calling thread remain, so destroying a window from its own
    // callback does not deadlock.
    left_.wait(lock, [&] {
      return std::all_of(inside_.begin(), inside_.end(), [&](auto id) { return id == self; });
    });
    // Swapping into locals makes the callbacks die, if these were their last references, only
    // after the lock is released.
    proc.swap(proc_);
    present.swap(present_);
    lock.unlock();
  }

  std::shared_ptr<const WndProcFn> Proc() {
    std::lock_guard lock(gateMu_);
    return proc_;
  }
  std::shared_ptr<const PresentFn> Present() {
    std::lock_guard lock(gateMu_);
    return present_;
  }
  void SetPresent(PresentFn fn) {
    auto next = fn ? std::make_shared<const PresentFn>(std::move(fn)) : nullptr;
    std::unique_lock lock(gateMu_);
    // After Close the new callback is discarded, so none can be installed on a destroyed window.
    if (destroyed_) return;
    present_.swap(next);
    lock.unlock();  // the old callback is released outside the lock
  }

 private:
  std::mutex gateMu_;
  std::condition_variable left_;
  std::vector<std::thread::id> inside_;
  bool destroyed_ = false;
  std::shared_ptr<const WndProcFn> proc_;
  std::shared_ptr<const PresentFn> present_;
};

// Holds the gate of a window for one callback.
class Inside {
 public:
  // ok_ records whether Enter succeeded, so Leave runs only for a matching Enter.
  explicit Inside(Window& w) : w_(w), ok_(w.Enter()) {}
  ~Inside() {
    if (ok_) w_.Leave();
  }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;
  explicit operator bool() const { return ok_; }

 private:
  Window& w_;
  bool ok_;
};

// Never destroyed: posted messages and other static objects may still look handles up
// while the process exits.
HandleTable<Window>& Windows() {
  static auto* table = new HandleTable<Window>();
  return *table;
}

std::atomic<int> g_appWindow{0};

// Keeps exceptions from escaping into the event loop or the caller; each is logged with the handle
// and what was running.
template <class F>
void Guarded(const char* what, int hwnd, F&& call) {
  try {
    call();
  } catch (...) {
    LogCaught({}, LogText({"window ", LogNumber(hwnd), " ", what}));
  }
}

// False when the gate is closed or there is no procedure; true once the procedure ran, even if it
// threw.
bool Deliver(Window& w, int hwnd, unsigned msg, int wParam, int lParam) {
  Inside in(w);
  if (!in) return false;
  auto proc = w.Proc();
  if (!proc) return false;
  Guarded("procedure", hwnd, [&] { (*proc)(hwnd, msg, wParam, lParam); });
  return true;
}

bool ValidSize(int w, int h) {
  // 0 is allowed on either side, for message-only windows.
  return w >= 0 && h >= 0 && w <= kMaxWindowSide && h <= kMaxWindowSide;
}

}  // namespace

int CreateWindow(int w, int h, WndProcFn proc) {
  if (!ValidSize(w, h)) return 0;
  try {
    auto win = std::make_shared<Window>(std::move(proc));
    win->ResizeLocked(w, h);  // not shared yet
    return Windows().Add(std::move(win));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

bool DestroyWindow(int hwnd) {
  // Removing first makes every later Find fail while Close waits.
  std::shared_ptr<Window> win = Windows().Remove(hwnd);
  if (!win) return false;
  int expected = hwnd;
  // Clears the application window only if it is still this one, so a concurrent SetAppWindow to
  // another window is kept.
  g_appWindow.compare_exchange_strong(expected, 0);
  win->Close();
  return true;
}

bool SetWindowSize(int hwnd, int w, int h) {
  if (!ValidSize(w, h)) return false;
  std::shared_ptr<Window> win = Windows().Find(hwnd);
  if (!win) return false;
  std::lock_guard lock(win->pixMu);
  // An unchanged size returns true without blackening the content.
  if (w == win->width && h == win->height) return true;
  try {
    win->ResizeLocked(w, h);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool GetWindowSize(int hwnd, int* w, int* h) {
  std::shared_ptr<Window> win = Windows().Find(hwnd);
  if (!win) return false;
  std::lock_guard lock(win->pixMu);
  if (w) *w = win->width;
  if (h) *h = win->height;
  return true;
}

bool PostWindowMessage(int hwnd, unsigned msg, int wParam, int lParam) {
  std::shared_ptr<Window> win = Windows().Find(hwnd);
  // Refused early without a procedure; Deliver checks again when the message runs.
  if (!win || !win->Proc()) return false;
  return EventLoop::Instance().Post([weak = std::weak_ptr<Window>(win), hwnd, msg, wParam, lParam] {
    if (auto w = weak.lock()) Deliver(*w, hwnd, msg, wParam, lParam);
  });
}

bool SendWindowMessage(int hwnd, unsigned msg, int wParam, int lParam) {
  std::shared_ptr<Window> win = Windows().Find(hwnd);
  return win && Deliver(*win, hwnd, msg, wParam, lParam);
}

bool ReadWindowPixels(int hwnd, void* dst, int dstStride) {
  if (!dst) return false;
  std::shared_ptr<Window> win = Windows().Find(hwnd);
  if (!win) return false;
  std::lock_guard lock(win->pixMu);
  const size_t row = static_cast<size_t>(win->width) * 4;
  // width 640 needs a dstStride of at least 2560; a 0-wide window needs only a nonnegative one.
  if (dstStride < 0 || static_cast<size_t>(dstStride) < row) return false;
  auto* out = static_cast<uint8_t*>(dst);
  // Exactly width * 4 bytes are written per row; bytes past that in each dst row stay untouched.
  for (int y = 0; y < win->height; ++y)
    std::memcpy(out + static_cast<size_t>(y) * static_cast<size_t>(dstStride),
                win->pixels.data() + static_cast<size_t>(y) * row, row);
  return true;
}

bool SetWindowPresent(int hwnd, PresentFn present) {
  std::shared_ptr<Window> win = Windows().Find(hwnd);
  if (!win) return false;
  win->SetPresent(std::move(present));
  return true;
}

bool PaintWindow(int hwnd, const std::function<void(SurfaceView&)>& painter, bool present) {
  std::shared_ptr<Window> win = Windows().Find(hwnd);
  if (!win) return false;
  Inside in(*win);
  if (!in) return false;
  {
    std::lock_guard lock(win->pixMu);
    // A 0 x 0 window has no pixels, so the view gets a null pointer.
    SurfaceView view{win->pixels.empty() ? nullptr : win->pixels.data(), win->width, win->height,
                     win->width * 4};
    if (painter) painter(view);
  }
  if (!present) return true;
  // The present callback runs after pixMu is released but still inside the gate, so DestroyWindow
  // waits for it.
  if (auto fn = win->Present()) Guarded("present", hwnd, [&] { (*fn)(hwnd); });
  return true;
}

bool PresentWindow(int hwnd) {
  std::shared_ptr<Window> win = Windows().Find(hwnd);
  if (!win) return false;
  Inside in(*win);
  if (!in) return false;
  if (auto fn = win->Present()) Guarded("present", hwnd, [&] { (*fn)(hwnd); });
  return true;
}

void SetAppWindow(int hwnd) {
  // Negative handles are stored as 0, meaning no application window.
  g_appWindow.store(hwnd > 0 ? hwnd : 0);
}

int AppWindow() {
  return g_appWindow.load();
}

bool PostToAppWindow(unsigned msg, int wParam, int lParam) {
  const int hwnd = AppWindow();
  // The handle read here may be destroyed before the post; PostWindowMessage then returns false.
  return hwnd != 0 && PostWindowMessage(hwnd, msg, wParam, lParam);
}

}  // namespace kw
