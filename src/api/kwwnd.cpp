// KwWnd_, Kw_SetAppWindow and KwDC_ entry points: forwards to the window table and the
// drawing surface.
#include <cstdio>
#include <exception>

#include "api/api_call.h"
#include "kwsdk/kwsdk.h"
#include "platform/kwdc.h"
#include "platform/window_table.h"

using kw::api::Byte;

// Runs the forward under kw::api::Guarded, with the entry point's name for the log.
template <class F>
auto Call(const char* name, F&& forward) {
  return kw::api::Guarded(name, std::forward<F>(forward));
}

extern "C" {

// The C procedure and its user value are bound into the window function, and a null proc leaves it
// empty. The result is whatever CreateWindow returns.
int KwWnd_Create(int width, int height, KwWndProc proc, int user) {
  return Call("KwWnd_Create", [&] {
    kw::WndProcFn fn;
    if (proc)
      fn = [proc, user](int hwnd, unsigned msg, int wParam, int lParam) {
        proc(hwnd, msg, wParam, lParam, user);
      };
    return kw::CreateWindow(width, height, std::move(fn));
  });
}

unsigned char KwWnd_Destroy(int hwnd) {
  return Call("KwWnd_Destroy", [&] { return Byte(kw::DestroyWindow(hwnd)); });
}

unsigned char KwWnd_SetSize(int hwnd, int width, int height) {
  return Call("KwWnd_SetSize", [&] { return Byte(kw::SetWindowSize(hwnd, width, height)); });
}

unsigned char KwWnd_GetSize(int hwnd, int* width, int* height) {
  return Call("KwWnd_GetSize", [&] {
    // Each non-null output is written even when GetWindowSize fails, holding 0 unless that call
    // wrote a value.
    int w = 0, h = 0;
    const bool ok = kw::GetWindowSize(hwnd, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
    return Byte(ok);
  });
}

unsigned char KwWnd_ReadPixels(int hwnd, void* dst, int dstStride) {
  return Call("KwWnd_ReadPixels", [&] { return Byte(kw::ReadWindowPixels(hwnd, dst, dstStride)); });
}

unsigned char KwWnd_SetPresent(int hwnd, KwPresentProc proc, int user) {
  return Call("KwWnd_SetPresent", [&] {
    kw::PresentFn fn;
    // A null proc passes an empty function to SetWindowPresent.
    if (proc) fn = [proc, user](int h) { proc(h, user); };
    return Byte(kw::SetWindowPresent(hwnd, std::move(fn)));
  });
}

unsigned char KwWnd_PostMessage(int hwnd, unsigned msg, int wParam, int lParam) {
  return Call("KwWnd_PostMessage",
              [&] { return Byte(kw::PostWindowMessage(hwnd, msg, wParam, lParam)); });
}

unsigned char KwWnd_SendMessage(int hwnd, unsigned msg, int wParam, int lParam) {
  return Call("KwWnd_SendMessage",
              [&] { return Byte(kw::SendWindowMessage(hwnd, msg, wParam, lParam)); });
}

// The result is always 1 unless SetAppWindow throws.
unsigned char Kw_SetAppWindow(int hwnd) {
  return Call("Kw_SetAppWindow", [&] {
    kw::SetAppWindow(hwnd);
    return Byte(true);
  });
}

unsigned char KwDC_GetBits(KwDC* dc, void** bits, int* width, int* height, int* stride) {
  // && stops at a null dc, so the result is 0 without any call on the surface. The drawing calls
  // below follow the same rule, and TextOut also rejects null text.
  return Call("KwDC_GetBits", [&] { return Byte(dc && dc->GetBits(bits, width, height, stride)); });
}

unsigned char KwDC_TextOut(KwDC* dc, int x, int y, int color, int fontSize, const char* text) {
  return Call("KwDC_TextOut", [&] {
    // The colour keeps its bit pattern as unsigned; for example -1 becomes 0xFFFFFFFF.
    return Byte(dc && text && dc->TextOut(x, y, static_cast<uint32_t>(color), fontSize, text));
  });
}

unsigned char KwDC_FillRect(KwDC* dc, int left, int top, int right, int bottom, int color) {
  return Call("KwDC_FillRect", [&] {
    return Byte(dc && dc->FillRect(left, top, right, bottom, static_cast<uint32_t>(color)));
  });
}

unsigned char KwDC_FrameRect(KwDC* dc, int left, int top, int right, int bottom, int color,
                             int penWidth) {
  return Call("KwDC_FrameRect", [&] {
    return Byte(dc &&
                dc->FrameRect(left, top, right, bottom, static_cast<uint32_t>(color), penWidth));
  });
}

}  // extern "C"
