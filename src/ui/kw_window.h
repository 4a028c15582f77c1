#pragma once
// KwWindow: one window of the library's window table, owned by a Qt object, and the way
// the library's calls on that window reach the user-interface thread.
//
// The library presents pictures into the window's BGRA framebuffer and calls the window
// procedure (posted messages: file-player progress, session notices) on its own threads.
// Both callbacks only queue a call to the owner's thread: a present sets a flag (many
// presents before the next paint become one repaint) and queues `presented`; a message
// queues `message`. The owner reads the framebuffer on its own thread when it paints.
//
// Threads: created, resized, read and destroyed on the owner's (user-interface) thread;
// the two callbacks run on library threads, look the window up in the registry (its own
// lock) and post their work through the UiDispatcher. Destroying the object first takes
// it out of the registry, so a callback that comes after that finds nothing, and its
// receiver goes with it, so work already posted is dropped; KwWnd_Destroy then ends the
// window (a present in progress returns without touching the object).
// Ownership: owns the library window.
#include <QImage>
#include <QObject>
#include <atomic>

#include "ui/ui_dispatcher.h"

namespace kw::ui {

class KwWindow : public QObject {
  Q_OBJECT
 public:
  explicit KwWindow(int width = 1, int height = 1, QObject* parent = nullptr);
  ~KwWindow() override;
  KwWindow(const KwWindow&) = delete;
  KwWindow& operator=(const KwWindow&) = delete;

  // The library window handle (a DspHandle or MsgHandle); 0 when it could not be made.
  int Handle() const { return hwnd_; }
  // Resizes the framebuffer (its content becomes black); sizes below 1 become 1.
  void Resize(int width, int height);
  QSize Size() const { return size_; }
  // Makes the whole framebuffer black at its present size (a new layout of pictures).
  void Clear();
  // The framebuffer as it is now: one copy into a reused image. A null image when the
  // window is gone.
  const QImage& Grab();

 signals:
  // A picture was drawn into the framebuffer (coalesced: at most one waits at a time).
  void presented();
  // A message for the window procedure, on the owner's thread.
  void message(unsigned msg, int wParam, int lParam);

 private:
  static void OnPresent(int hwnd, int user);
  static void OnMessage(int hwnd, unsigned msg, int wParam, int lParam, int user);
  void DeliverPresent();

  int hwnd_ = 0;
  QSize size_;
  QImage image_;
  std::atomic<bool> presentPending_{false};
  UiReceiver receiver_;
};

}  // namespace kw::ui
