#pragma once
// The Qt application behind the library's windows. A program that has its own
// QApplication keeps it; a C program calling one of the exported window functions gets
// one made on the calling thread at the first call and kept for the process's life (Qt
// allows one per process, on one thread).
//
// Threads: the calling thread of the exported window functions.
#include <QApplication>
#include <QIcon>

namespace kw::ui {

// The application (made when missing); null when the calling thread is not the thread
// of an existing application.
QApplication* EnsureApplication();

// The host program's icon: the window icon of the application, else an empty icon.
QIcon HostIcon();

}  // namespace kw::ui
