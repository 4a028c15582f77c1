/*
 * KwSDK for Linux: the C interface of libkwsdk-ui.so, the functions that open the
 * library's windows (Qt 6 Widgets). Link libkwsdk-ui.so and libkwsdk.so.
 *
 * The windows run on the calling thread, which must be the thread of the program's
 * QApplication when it has one; a program without one gets a QApplication made for the
 * call (on the calling thread, which then stays the user-interface thread).
 * Texts are NUL-terminated UTF-8; language index: 0 Simplified Chinese, 1 Traditional
 * Chinese, 2 English.
 */
#ifndef KWSDK_KWSDK_UI_H
#define KWSDK_KWSDK_UI_H

#ifdef __cplusplus
extern "C" {
#endif

#define KWSDK_UI_API __attribute__((visibility("default")))

/* Shows the record-file player modally: FileList holds one file name per line; PlayMode
 * 0 plays all files at once, one per pane (at most 16), 1 one after another in one pane;
 * StartPlay non-zero starts them; StayOnTop keeps the window above others. Returns 1
 * after the window closes. */
KWSDK_UI_API int KwFile_PlayFile(const char* FileList, unsigned char PlayMode, int StartPlay,
                                 int Language, unsigned char StayOnTop);

/* Shows the search dialog of a record server modally: SvrIP and SvrPort name the server,
 * User and Psw its login, DevIPs the devices whose records are searched and Chls the
 * channel names (both separated by "/"; Chls may be NULL for channels 0..31), HttpPort
 * the devices' HTTP port for downloads. Returns 1 when the dialog closes. */
KWSDK_UI_API unsigned char KwMgr_SearchPlay(const char* SvrIP, int SvrPort, const char* User,
                                            const char* Psw, const char* DevIPs,
                                            const char* Chls, int Language, int HttpPort);

#ifdef __cplusplus
}
#endif

#endif /* KWSDK_KWSDK_UI_H */
