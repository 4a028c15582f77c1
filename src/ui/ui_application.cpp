#include "ui/ui_application.h"

#include <QThread>
#include <string>

#include "platform/file_util.h"

namespace kw::ui {

QApplication* EnsureApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (QThread::currentThread() != app->thread()) return nullptr;
    return app;
  }
  if (QCoreApplication::instance() != nullptr) return nullptr;  // a non-widget application
  // QApplication keeps a reference to argc and the argument strings for its whole life.
  static int argc = 1;
  static std::string name = kw::ExecutableName().empty() ? "kwsdk" : kw::ExecutableName();
  static char* argv[] = {name.data(), nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

QIcon HostIcon() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    return app->windowIcon();
  return {};
}

}  // namespace kw::ui
