// kwxshot: looks at a real X server (Xvfb in the tests) from the outside, the way a user
// would: waits for a top-level window by its title, saves a screenshot of the screen as
// PNG, tells whether the window's picture moves, and closes a window as a window
// manager's close button does (WM_DELETE_WINDOW). The display is $DISPLAY.
//
//   kwxshot wait TITLE SECONDS        exit 0 once a window titled TITLE is mapped
//   kwxshot shot FILE.png              the whole screen
//   kwxshot moving TITLE SECONDS       exit 0 when two looks at the window, a second apart,
//                                      differ within SECONDS; prints what it saw
//   kwxshot close TITLE                asks the window to close
// Qt's headers come first: Xlib defines macros (Status, CursorShape) that clash with them.
// clang-format off
// Qt's headers come first: Xlib defines macros (Status, CursorShape) that clash with them.
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

std::string WindowTitle(Display* d, Window w) {
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

std::optional<Window> Find(Display* d, Window w, const std::string& title) {
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && WindowTitle(d, w) == title)
    return w;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < n && !found; ++i) found = Find(d, children[i], title);
  if (children) XFree(children);
  return found;
}

QImage Grab(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return {};
  XImage* x = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!x) return {};
  QImage img(a.width, a.height, QImage::Format_RGB32);
  for (int y = 0; y < a.height; ++y)
    for (int xx = 0; xx < a.width; ++xx) {
      const unsigned long p = XGetPixel(x, xx, y);
      const int r = int((p & x->red_mask) >> __builtin_ctzl(x->red_mask));
      const int g = int((p & x->green_mask) >> __builtin_ctzl(x->green_mask));
      const int b = int((p & x->blue_mask) >> __builtin_ctzl(x->blue_mask));
      img.setPixel(xx, y, qRgb(r, g, b));
    }
  XDestroyImage(x);
  return img;
}

bool WaitFor(Display* d, const std::string& title, int seconds, Window* out) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    if (auto w = Find(d, DefaultRootWindow(d), title)) {
      *out = *w;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: kwxshot wait TITLE SECONDS | shot FILE.png | moving TITLE SECONDS | close TITLE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "kwxshot: cannot open display %s\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 3;
  }
  const std::string cmd = argv[1];
  int rc = 1;
  Window w = 0;
  if (cmd == "wait" && argc == 4) {
    rc = WaitFor(d, argv[2], std::atoi(argv[3]), &w) ? 0 : 1;
  } else if (cmd == "shot") {
    rc = Grab(d, DefaultRootWindow(d)).save(argv[2], "PNG") ? 0 : 1;
  } else if (cmd == "moving" && argc == 4) {
    const int seconds = std::atoi(argv[3]);
    if (WaitFor(d, argv[2], seconds, &w)) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      QImage before = Grab(d, w);
      do {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const QImage now = Grab(d, w);
        qint64 differ = 0;
        if (now.size() == before.size())
          for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x)
              if (now.pixel(x, y) != before.pixel(x, y)) ++differ;
        std::printf("window %dx%d: %lld pixels changed\n", now.width(), now.height(),
                    static_cast<long long>(differ));
        if (differ > 0) {
          rc = 0;
          break;
        }
        before = now;
      } while (std::chrono::steady_clock::now() < end);
    }
  } else if (cmd == "close" && argc == 3) {
    if (auto found = Find(d, DefaultRootWindow(d), argv[2])) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = *found;
      e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      rc = XSendEvent(d, *found, False, NoEventMask, &e) ? 0 : 1;
      XFlush(d);
    }
  } else {
    rc = Usage();
  }
  XCloseDisplay(d);
  return rc;
}
