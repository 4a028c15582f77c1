// KwMgr_SearchPlay: the record server's search dialog, opened by the host program.
#include "kwsdk/kwsdk_ui.h"
#include "ui/remote_search_dlg.h"
#include "ui/remote_session.h"
#include "ui/ui_application.h"

extern "C" {

unsigned char KwMgr_SearchPlay(const char* SvrIP, int SvrPort, const char* User, const char* Psw,
                               const char* DevIPs, const char* Chls, int Language, int HttpPort) {
  using namespace kw::ui;
  try {
    if (!EnsureApplication()) return 0;  // not on the thread of the program's application
    RemoteSession& s = LastRemoteSession();
    s = RemoteSession{};
    s.server = QString::fromUtf8(SvrIP ? SvrIP : "");
    s.port = SvrPort;
    s.user = QString::fromUtf8(User ? User : "");
    s.password = QString::fromUtf8(Psw ? Psw : "");
    s.devices = SplitSlashList(QString::fromUtf8(DevIPs ? DevIPs : ""));
    if (Chls) s.channels = SplitSlashList(QString::fromUtf8(Chls));
    s.language = Language;
    s.httpPort = HttpPort;
    TFRemoteRecSearchDlg dlg(s);
    dlg.setWindowIcon(HostIcon());
    dlg.exec();
    return 1;
  } catch (...) {
    return 0;  // nothing is thrown across the C interface
  }
}

}  // extern "C"
