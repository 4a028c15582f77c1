// KwFile_PlayFile: the record-file player window, shown modally.
#include "kwsdk/kwsdk_ui.h"
#include "ui/lang_mgr.h"
#include "ui/play_file_dlg.h"
#include "ui/ui_application.h"

// Returns 0 when no application is available; otherwise returns 1 after the dialog closes,
// whatever the user did.
extern "C" KWSDK_UI_API int KwFile_PlayFile(const char* FileList, unsigned char PlayMode,
                                            int StartPlay, int Language, unsigned char StayOnTop) {
  using namespace kw::ui;
  if (EnsureApplication() == nullptr) return 0;
  TFPlayFileDlg dlg;
  dlg.setWindowIcon(HostIcon());
  if (StayOnTop) dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
  dlg.SetQueueStyle(PlayMode != 0);
  // The list is reloaded before selecting, so language files added since the last load can be
  // chosen by Language.
  TLangMgr::Instance().ReloadList();
  TLangMgr::Instance().SelectByValue(Language);
  // A null FileList is treated as empty; a nonzero StartPlay asks the dialog to start playing.
  dlg.OpenFileList(QString::fromUtf8(FileList ? FileList : ""), StartPlay != 0);
  dlg.exec();
  return 1;
}
