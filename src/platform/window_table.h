#pragma once
// The library's windows: opaque positive int handles with a BGRA client area, a
// procedure that receives messages and a present callback that runs after each paint.
//
// A window handle that was destroyed or never given out behaves like 0: every call
// returns false and touches nothing. Message numbers are plain unsigned values.
//
// Threads: every function may be called from any thread. A posted message runs the
// procedure on the event loop thread; a sent message runs it on the sender's thread
// before SendWindowMessage returns. The client area is guarded by the window's own
// lock (painters and readers); procedures and present callbacks run outside it.
// DestroyWindow waits until no other thread is inside the window's procedure, present
// callback or PaintWindow, and none of them runs for the window afterwards; called from
// inside one of them it does not wait for its own thread. Exceptions thrown by
// procedures and present callbacks are caught and logged.
#include <functional>

#include "platform/surface.h"

namespace kw {

using WndProcFn = std::function<void(int hwnd, unsigned msg, int wParam, int lParam)>;
using PresentFn = std::function<void(int hwnd)>;

// Largest width or height of a client area.
inline constexpr int kMaxWindowSide = 8192;

// A black client area of w x h (0 x 0 for a message-only window). Returns 0 for a
// negative or too large size or when memory runs out. proc may be empty.
int CreateWindow(int w, int h, WndProcFn proc);
bool DestroyWindow(int hwnd);
// Resizes the client area; its content becomes black.
bool SetWindowSize(int hwnd, int w, int h);
bool GetWindowSize(int hwnd, int* w, int* h);
bool PostWindowMessage(int hwnd, unsigned msg, int wParam, int lParam);
bool SendWindowMessage(int hwnd, unsigned msg, int wParam, int lParam);
// Copies the client area row by row into dst (dstStride bytes per row, at least
// width * 4). The copy has the window's current size.
bool ReadWindowPixels(int hwnd, void* dst, int dstStride);
// Replaces the present callback; an empty one removes it.
bool SetWindowPresent(int hwnd, PresentFn present);
// Runs painter on the client area under the window's lock, then (present) the present
// callback.
bool PaintWindow(int hwnd, const std::function<void(SurfaceView&)>& painter, bool present = true);
// Runs the present callback (for a painter that presents after releasing its own locks).
bool PresentWindow(int hwnd);

// The application window receives the session notices; 0 clears it.
void SetAppWindow(int hwnd);
int AppWindow();
// Posts to the application window; dropped (false) when none is set.
bool PostToAppWindow(unsigned msg, int wParam, int lParam);

}  // namespace kw
