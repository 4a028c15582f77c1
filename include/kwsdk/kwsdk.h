/*
 * KwSDK for Linux: the C interface of libkwsdk.so.
 *
 * Handles (play objects, windows, ...) are opaque positive ints; 0 means "none". A
 * handle that was freed or never given out is treated like 0: the call returns 0 and
 * touches nothing. Byte results are 0 for false. Text arguments are NUL-terminated
 * UTF-8; text fields inside records are bytes, carried unchanged. Records keep their
 * byte layout (little-endian, packed as declared).
 *
 * Callbacks. Every callback into the application (frame, audio, alarm, render-after,
 * window procedure, window present, log) runs on one of the library's threads with no
 * library lock held, and may call any exported function, on its own handle included:
 * - KwNet_Free of the session raising the callback returns 1 at once; no callback of
 *   that session starts afterwards, and the session is stopped and its threads joined
 *   on another thread after the callback has returned. Called on the application's
 *   own thread, KwNet_Free returns once all that is done.
 * - KwNet_DisConn takes effect at once (IsConnect reads 0, no further frame or alarm of
 *   that connection is delivered); the connections are closed shortly after.
 * - KwNet_SaveToJpg from a render-after callback writes the picture as drawn so far
 *   (what the callback drew before the call included).
 * - KwNet_AddDspInfo / KwNet_DelDspInfo take effect from the next picture; a removed
 *   TxDspInfo is not read again after KwNet_DelDspInfo returns. A listed TxDspInfo is
 *   read by the drawing threads at every picture: change it with Kw_SetDspInfo, which
 *   writes it as a whole, never field by field while it is listed.
 * - KwWnd_Destroy of the window being presented returns at once; the window receives
 *   nothing more.
 * - KwNet_Connect on a receive or decode thread of the same session returns 0 (a
 *   connect replaces those threads); anywhere else it blocks as usual.
 * A callback that blocks holds up only the thread it runs on. KwNet_DisConn and
 * KwNet_Free interrupt a connect or login in progress at once.
 */
#ifndef KWSDK_KWSDK_H
#define KWSDK_KWSDK_H

#ifdef __cplusplus
extern "C" {
#endif

#define KWSDK_API __attribute__((visibility("default")))

/* ---------------------------------------------------------------- records and enums */

typedef struct TxRect {
  int Left;
  int Top;
  int Right;
  int Bottom;
} TxRect;

/* A display target: the window DspHandle shows channel Channel in DspRect. The caller
 * owns the record; it must stay valid while it is registered. */
typedef struct TxDspInfo {
  int DspHandle;
  int Channel;
  TxRect DspRect;
} TxDspInfo;

typedef enum TxDecodeStyle { Decode_None = 0, Decode_IFrame = 1, Decode_All = 2 } TxDecodeStyle;

typedef enum TxPlayCtrl {
  PS_None = 0,
  PS_Play = 1,
  PS_Pause = 2,
  PS_Stop = 3,
  PS_FastBackward = 4,
  PS_FastForward = 5,
  PS_StepBackward = 6,
  PS_StepForward = 7,
  PS_DragPos = 8
} TxPlayCtrl;

typedef enum TAlmType {
  Alm_None = 0,
  Alm_MotionDetection = 1,
  Alm_DigitalInput = 2,
  Alm_VideoLost = 3,
  Alm_NetDisconn = 4,
  Alm_NetReConn = 5,
  Alm_HddFill = 6,
  Alm_VideoBlind = 7,
  Alm_Other2 = 8,
  Alm_Other3 = 9,
  Alm_Other4 = 10,
  Alm_other5 = 11,
  Alm_OtherMax = 12
} TAlmType;

typedef enum TVideoType { MPEG4 = 0, MJPEG = 1, H264 = 2 } TVideoType;

/* Resolution of a stream; the name gives the TV system (P PAL, N NTSC, V other) and size. */
typedef enum TStandardEx {
  StandardExMin = 0,
  P720x576 = 1,
  P720x288 = 2,
  P704x576 = 3,
  P704x288 = 4,
  P352x288 = 5,
  P176x144 = 6,
  N720x480 = 7,
  N720x240 = 8,
  N704x480 = 9,
  N704x240 = 10,
  N352x240 = 11,
  N176x120 = 12,
  V160x120 = 13,
  V320x240 = 14,
  V640x480 = 15,
  V800x600 = 16,
  V1024x768 = 17,
  V1280x800 = 18,
  V1280x854 = 19,
  V1280x960 = 20,
  V1280x1024 = 21,
  V1360x768 = 22,
  V1400x1050 = 23,
  V1600x1200 = 24,
  V1680x1050 = 25,
  V1920x1200 = 26,
  V2048x1536 = 27,
  V2560x1600 = 28,
  V2560x2048 = 29,
  V3400x2400 = 30,
  StandardExMax = 31
} TStandardEx;

typedef enum TPTZCmd {
  PTZ_None = 0,
  PTZ_Up = 1,
  PTZ_Up_Stop = 2,
  PTZ_Down = 3,
  PTZ_Down_Stop = 4,
  PTZ_Left = 5,
  PTZ_Left_Stop = 6,
  PTZ_Right = 7,
  PTZ_Right_Stop = 8,
  PTZ_LeftUp = 9,
  PTZ_LeftUp_Stop = 10,
  PTZ_RightUp = 11,
  PTZ_RightUp_Stop = 12,
  PTZ_LeftDown = 13,
  PTZ_LeftDown_Stop = 14,
  PTZ_RightDown = 15,
  PTZ_RightDown_Stop = 16,
  PTZ_IrisIn = 17,
  PTZ_IrisInStop = 18,
  PTZ_IrisOut = 19,
  PTZ_IrisOutStop = 20,
  PTZ_ZoomIn = 21,
  PTZ_ZoomInStop = 22,
  PTZ_ZoomOut = 23,
  PTZ_ZoomOutStop = 24,
  PTZ_FocusIn = 25,
  PTZ_FocusInStop = 26,
  PTZ_FocusOut = 27,
  PTZ_FocusOutStop = 28,
  PTZ_LightOn = 29,
  PTZ_LightOff = 30,
  PTZ_RainBrushOn = 31,
  PTZ_RainBrushOff = 32,
  PTZ_AutoOn = 33,
  PTZ_AutoOff = 34,
  PTZ_TrackOn = 35,
  PTZ_TrackOff = 36,
  PTZ_IOOn = 37,
  PTZ_IOOff = 38,
  PTZ_ClearPoint = 39,
  PTZ_SetPoint = 40,
  PTZ_GotoPoint = 41,
  PTZ_SetPointRotation = 42,
  PTZ_SetPoint_Left = 43,
  PTZ_GotoPoint_Left = 44,
  PTZ_SetPoint_Right = 45,
  PTZ_GotoPoint_Right = 46,
  PTZ_DayNightMode = 47,
  PTZ_Max = 48
} TPTZCmd;

/* Calendar time, 16-bit fields (day of week: 0 Sunday). */
typedef struct SYSTEMTIME {
  unsigned short wYear;
  unsigned short wMonth;
  unsigned short wDayOfWeek;
  unsigned short wDay;
  unsigned short wHour;
  unsigned short wMinute;
  unsigned short wSecond;
  unsigned short wMilliseconds;
} SYSTEMTIME;

/* The 8-byte time of the device protocol: year - 2000, month, day, hour, minute,
 * second, then milliseconds as a little-endian 16-bit value. */
typedef struct TNetTime {
  unsigned char Year;
  unsigned char Month;
  unsigned char Day;
  unsigned char Hour;
  unsigned char Minute;
  unsigned char Second;
  unsigned char MilliSecond[2];
} TNetTime;

/* ---------------------------------------------------------------- windows and drawing */

/* A window is a handle of the library's window table with a BGRA client area. */
typedef void (*KwWndProc)(int hwnd, unsigned msg, int wParam, int lParam, int user);
typedef void (*KwPresentProc)(int hwnd, int user);

KWSDK_API int KwWnd_Create(int width, int height, KwWndProc proc, int user);
KWSDK_API unsigned char KwWnd_Destroy(int hwnd);
KWSDK_API unsigned char KwWnd_SetSize(int hwnd, int width, int height);
/* The client area size; both 0 for a dead handle. */
KWSDK_API unsigned char KwWnd_GetSize(int hwnd, int* width, int* height);
KWSDK_API unsigned char KwWnd_ReadPixels(int hwnd, void* dst, int dstStride);
KWSDK_API unsigned char KwWnd_SetPresent(int hwnd, KwPresentProc proc, int user);
/* Queues a message for the window procedure on the library's event loop. */
KWSDK_API unsigned char KwWnd_PostMessage(int hwnd, unsigned msg, int wParam, int lParam);
/* Calls the window procedure on the calling thread before returning. */
KWSDK_API unsigned char KwWnd_SendMessage(int hwnd, unsigned msg, int wParam, int lParam);
/* The window that receives the session notices 1281, 1282 and 1284; 0 clears it. */
KWSDK_API unsigned char Kw_SetAppWindow(int hwnd);

/* The drawing surface handed to render-after hooks; valid only during the call.
 * Colours are 0x00BBGGRR. */
typedef struct KwDC KwDC;
KWSDK_API unsigned char KwDC_GetBits(KwDC* dc, void** bits, int* width, int* height, int* stride);
KWSDK_API unsigned char KwDC_TextOut(KwDC* dc, int x, int y, int color, int fontSize,
                                     const char* text);
KWSDK_API unsigned char KwDC_FillRect(KwDC* dc, int left, int top, int right, int bottom,
                                      int color);
KWSDK_API unsigned char KwDC_FrameRect(KwDC* dc, int left, int top, int right, int bottom,
                                       int color, int penWidth);

/* ---------------------------------------------------------------- device sessions */

typedef void (*TOnNet_VideoData)(void* Buf, int Len, int Chl, int IsIFrame, int UserCustom);
typedef void (*TOnNet_AudioData)(void* Buf, int Len, int Chl, int IsIFrame, int UserCustom);
typedef void (*TOnNet_Alarm)(int AlmType, int AlmTime, int AlmChannel, int UserCustom);
typedef void (*TOnNet_RenderAfter)(KwDC* dc, int Chl, int UserCustom);

/* Session life cycle. */
KWSDK_API unsigned char KwNet_Init(int* Handle, int DevType, int DecodeThread);
KWSDK_API unsigned char KwNet_SetCallBack(int Handle, TOnNet_VideoData OnNet_VideoData,
                                          TOnNet_AudioData OnNet_AudioData,
                                          TOnNet_Alarm OnNet_Alarm,
                                          TOnNet_RenderAfter OnNet_RenderAfter, int UserCustom);
KWSDK_API unsigned char KwNet_Connect(int Handle, const char* UserName, const char* Password,
                                      const char* SvrIP, const char* DevIP, int DataPort,
                                      int ConnTimeOut);
KWSDK_API unsigned char KwNet_DisConn(int Handle);
KWSDK_API unsigned char KwNet_SetAutoReConn(int Handle, unsigned char ReConn);
KWSDK_API unsigned char KwNet_Play(int Handle, unsigned VideoChlMask, unsigned AudioChlMask,
                                   unsigned SubVideoChlMask);
KWSDK_API unsigned char KwNet_Stop(int Handle);
KWSDK_API unsigned char KwNet_IsConnect(int Handle);

/* Linux addition. Why the session's last KwNet_Connect or request failed; KW_ERR_NONE after
 * one that succeeded. The cause is told by the connect, the configuration record gets and
 * sets (KwNet_Get_ and KwNet_Set_ of a record), KwNet_SetDevTime, KwNet_SetDevReboot,
 * KwNet_SetDevDefault and KwNet_ClearAlarm; other requests that go to the device give
 * KW_ERR_NOT_CONNECTED or KW_ERR_FAILED when they fail. One value per session,
 * not per thread. A dead handle gives KW_ERR_BAD_HANDLE. */
#define KW_ERR_NONE 0
#define KW_ERR_NOTHING_LISTENING 1 /* connection refused: no program listens there */
#define KW_ERR_TIMED_OUT 2         /* no connect or no answer within the time-out */
#define KW_ERR_NOT_A_DEVICE 3      /* the peer answered the login with something else */
#define KW_ERR_NO_LOGIN_REPLY 4    /* the peer closed without answering the login */
#define KW_ERR_LOGIN_REFUSED 5     /* the device refused the user name or password */
#define KW_ERR_UNREACHABLE 6       /* bad address, no route, or another connect error */
#define KW_ERR_NOT_CONNECTED 7     /* the session is not logged in */
#define KW_ERR_REFUSED 8           /* the device answered the request with a refusal */
#define KW_ERR_NO_RIGHTS 9         /* the user's rights do not allow the request */
#define KW_ERR_NO_SUCH_CHANNEL 10  /* the device has no such channel */
#define KW_ERR_BAD_ARGUMENT 11     /* a value the request cannot carry */
#define KW_ERR_FAILED 12           /* any other failure */
#define KW_ERR_BAD_HANDLE 13       /* no play object has this handle */
KWSDK_API int KwNet_GetLastError(int Handle);

/* Linux addition. The state of the session's device connection, read without waiting:
 * KW_CONN_DOWN (not connected, no reconnect follows), KW_CONN_CONNECTING (KwNet_Connect
 * under way), KW_CONN_CONNECTED, KW_CONN_RECONNECTING (the connection was lost and the
 * session reconnects by itself). When Losses is not NULL it receives how often a
 * connection that was up has been lost since KwNet_Init, so a loss and reconnect between
 * two reads is still seen. A dead handle gives -1. */
#define KW_CONN_DOWN 0
#define KW_CONN_CONNECTING 1
#define KW_CONN_CONNECTED 2
#define KW_CONN_RECONNECTING 3
KWSDK_API int KwNet_GetConnState(int Handle, int* Losses);
KWSDK_API unsigned char KwNet_IsPlay(int Handle);
KWSDK_API unsigned char KwNet_Free(int Handle);
KWSDK_API unsigned char KwNet_Debug(int Handle);

/* Display, decoding and sound. */
KWSDK_API unsigned char KwNet_AddDspInfo(int Handle, TxDspInfo* PInfo);
KWSDK_API unsigned char KwNet_DelDspInfo(int Handle, TxDspInfo* PInfo);
/* Linux addition. Changes a display target that play objects or file players may be
 * drawing: DspHandle, Channel and DspRect are written together, so no picture is drawn
 * from a half-changed record; the change shows from the next picture. NULL DspRect keeps
 * the rectangle. 1; 0 for a NULL PInfo. */
KWSDK_API unsigned char Kw_SetDspInfo(TxDspInfo* PInfo, int DspHandle, int Channel,
                                      const TxRect* DspRect);
KWSDK_API unsigned char KwNet_SetDecodeStyle(int Handle, unsigned char DecodeStyle);
KWSDK_API unsigned char KwNet_AudioPlayMask(int Handle, unsigned long long Mask);
KWSDK_API unsigned char KwNet_GetResolution(int Handle, int* Width, int* Height);
/* Linux addition, on by default. On: while every window of a channel shows it at half its
 * size or less in both directions, the H.264 decoder skips the loop filter (about 15 %
 * less decoding work, no difference a pane that small shows). Windows at full size,
 * render-after drawing and snapshots always get the filtered picture. 1, or 0 for a
 * stale handle. */
KWSDK_API unsigned char KwNet_SetPaneDecode(int Handle, unsigned char On);

/* Recording and snapshots. */
KWSDK_API unsigned char KwNet_SetRecPath(int Handle, const char* NmlRecPath,
                                         const char* AlmRecPath, const char* SnapshotPath);
KWSDK_API unsigned char KwNet_SetRecTimeLen(int Handle, int NmlTimeLen, int AlmPrevTimeLen,
                                            int AlmTimeLen);
/* Linux addition, on by default. On: record files go into a folder per device inside the
 * recording path, "<path>/<DevIP>_<DataPort>/"; off: into the recording path itself. 1, or
 * 0 for a stale handle. */
KWSDK_API unsigned char KwNet_SetRecDeviceFolder(int Handle, unsigned char On);
KWSDK_API unsigned char KwNet_SetLoseFrameRec(int Handle, unsigned char Value);
KWSDK_API unsigned char KwNet_IsLoseFrameRec(int Handle);
KWSDK_API unsigned char KwNet_StartNmlRec(int Handle, int Chl);
KWSDK_API unsigned char KwNet_StopNmlRec(int Handle, int Chl);
KWSDK_API unsigned char KwNet_StartAlmRec(int Handle, int Chl);
KWSDK_API unsigned char KwNet_StopAlmRec(int Handle, int Chl);
KWSDK_API unsigned char KwNet_IsNmlRec(int Handle, int Chl);
KWSDK_API unsigned char KwNet_IsAlmRec(int Handle, int Chl);
KWSDK_API unsigned char KwNet_ClearAlarm(int Handle, int Chl);
KWSDK_API unsigned char KwNet_SaveToJpg(int Handle, int Chl, const char* aFile);

/* Device control. */
KWSDK_API int KwNet_GetDevTime(int Handle);
KWSDK_API unsigned char KwNet_SetDevTime(int Handle, int dt);
KWSDK_API unsigned char KwNet_SetDevReboot(int Handle);
KWSDK_API unsigned char KwNet_SetDevDefault(int Handle);
KWSDK_API unsigned char KwNet_Get_Colors(int Handle, unsigned char aChl,
                                         unsigned char* aBrightness, unsigned char* aContrast,
                                         unsigned char* aHue, unsigned char* aSaturation);
KWSDK_API unsigned char KwNet_Set_Colors(int Handle, unsigned char aChl, unsigned char aBrightness,
                                         unsigned char aContrast, unsigned char aHue,
                                         unsigned char aSaturation);
KWSDK_API unsigned char KwNet_Set_ColorDefault(int Handle, unsigned char Chl);
KWSDK_API unsigned char KwNet_PTZControl(int Handle, int Cmd, int Chl, int Speed, int SetPoint);
/* Passes at most 100 bytes to the device's serial port; longer data is refused. */
KWSDK_API unsigned char KwNet_SerialTranslate(int Handle, const void* Buf, int BufLen);
KWSDK_API unsigned char KwNet_Get_DevState(int Handle, void* Buf);
KWSDK_API int KwNet_Get_UserConnTotal(int Handle);
KWSDK_API unsigned char KwNet_ShowLocalConfig(void);
/* Sends a file to the device: Kind 2 a firmware image, any other value a PTZ protocol
 * definition file. Needs the full user right. */
KWSDK_API unsigned char KwNet_UploadFile(int Handle, const char* FileName, int Kind);

/* Configuration records: Buf holds the record (sizes in the comments). A set copies the
 * device's echo of the record back into Buf. */
KWSDK_API unsigned char KwNet_Get_NetCfg(int Handle, void* Buf);     /* 372 */
KWSDK_API unsigned char KwNet_Set_NetCfg(int Handle, void* Buf);
KWSDK_API unsigned char KwNet_Get_DevInfo(int Handle, void* Buf);    /* 180 */
KWSDK_API unsigned char KwNet_Set_DevInfo(int Handle, void* Buf);
KWSDK_API unsigned char KwNet_Get_UserCfg(int Handle, void* Buf);    /* 1048 */
KWSDK_API unsigned char KwNet_Set_UserCfg(int Handle, void* Buf);
KWSDK_API unsigned char KwNet_Get_AudioCfg(int Handle, void* Buf, int Chl); /* 48 */
KWSDK_API unsigned char KwNet_Set_AudioCfg(int Handle, void* Buf, int Chl);
KWSDK_API unsigned char KwNet_Get_VideoCfg(int Handle, void* Buf, int Chl); /* 148 */
KWSDK_API unsigned char KwNet_Set_VideoCfg(int Handle, void* Buf, int Chl);
KWSDK_API unsigned char KwNet_Get_MDCfg(int Handle, void* Buf, int Chl);    /* 96 */
KWSDK_API unsigned char KwNet_Set_MDCfg(int Handle, void* Buf, int Chl);
KWSDK_API unsigned char KwNet_Get_HideAreaCfg(int Handle, void* Buf, int Chl); /* 72 */
KWSDK_API unsigned char KwNet_Set_HideAreaCfg(int Handle, void* Buf, int Chl);
KWSDK_API unsigned char KwNet_Get_RS485Cfg(int Handle, void* Buf);  /* 280 */
KWSDK_API unsigned char KwNet_Set_RS485Cfg(int Handle, void* Buf);
KWSDK_API unsigned char KwNet_Get_AlmCfg(int Handle, void* Buf);    /* 268, from the cache */
KWSDK_API unsigned char KwNet_Set_AlmCfg(int Handle, void* Buf);
KWSDK_API unsigned char KwNet_Get_DiDoCfg(int Handle, void* Buf);   /* 528 */
KWSDK_API unsigned char KwNet_Set_DiDoCfg(int Handle, void* Buf);
KWSDK_API unsigned char KwNet_Get_FTPCfg(int Handle, void* Buf);    /* 320 */
KWSDK_API unsigned char KwNet_Set_FTPCfg(int Handle, void* Buf);
KWSDK_API unsigned char KwNet_Get_SMTPCfg(int Handle, void* Buf);   /* 500 */
KWSDK_API unsigned char KwNet_Set_SMTPCfg(int Handle, void* Buf);
KWSDK_API unsigned char KwNet_Get_RecCfg(int Handle, void* Buf, int Chl);  /* 260 */
KWSDK_API unsigned char KwNet_Set_RecCfg(int Handle, void* Buf, int Chl);

/* ---------------------------------------------------------------- record file playback */

/* A file player plays one record file (.ra2) into the caller's windows on a playback
 * thread of its own: it reads the file, decodes and shows the video (targets whose
 * Channel is 0), plays the sound, sends progress messages and follows KwFile_PlayCtrl.
 * Handles are opaque positive ints like all others; a stale or 0 handle gives 0.
 *
 * Callbacks run on the playback thread with no library lock held and may call any
 * exported function. KwFile_Close of the player raising the callback returns 1 at once,
 * no callback of that player starts afterwards, and its thread is joined on another
 * thread after the callback has returned.
 *
 * Messages sent (the window procedure runs on the playback thread before the player goes
 * on, so it must not wait for the player) to the message window of KwFile_SetCallBack:
 *   0x2B72  wParam the file size, lParam the offset after the frame just read (0 when
 *           playback starts); at start and for every frame read while playing, fast
 *           forward and backward, and stepping. A progress bar takes wParam as its range
 *           and lParam as its position; PS_DragPos takes such a position back.
 *   0x2B73  wParam 0, lParam 0: the end of the file was reached or PS_Stop carried out;
 *           the player then rewinds to the first frame and pauses on the last picture. */
typedef void (*TOnFile_VideoData)(void* Buf, int Len, int Chl, int IsIFrame, int UserCustom);
typedef void (*TOnFile_AudioData)(void* Buf, int Len, int Chl, int IsIFrame, int UserCustom);
typedef void (*TOnFile_RenderAfter)(KwDC* dc, int Chl, int UserCustom);

/* Opens FileName and starts playing it (state PS_Play). *Handle is set to 0 first; 0 for
 * a missing file, one of 256 bytes or less, or one that cannot be opened. A file whose
 * video type is unknown plays without pictures; one without sound parameters without
 * sound. */
KWSDK_API unsigned char KwFile_Open(const char* FileName, int* Handle);
/* Stores the callbacks (NULL ones are not called), the value passed to them and the
 * window that receives the progress messages (0 for none). Buf/Len of the frame callbacks
 * are the frame's payload, Chl the device channel it was recorded from, IsIFrame its
 * key flag; OnFile_RenderAfter gets Chl 0. */
KWSDK_API unsigned char KwFile_SetCallBack(int Handle, TOnFile_VideoData OnFile_VideoData,
                                           TOnFile_AudioData OnFile_AudioData,
                                           TOnFile_RenderAfter OnFile_RenderAfter, int UserCustom,
                                           int MsgHandle);
/* Adds / removes a display target; the record must stay valid while listed. */
KWSDK_API unsigned char KwFile_AddDspInfo(int Handle, TxDspInfo* PInfo);
KWSDK_API unsigned char KwFile_DelDspInfo(int Handle, TxDspInfo* PInfo);
/* Value non-zero: no sound and no OnFile_AudioData calls. */
KWSDK_API unsigned char KwFile_AudioMute(int Handle, int Value);
/* Stores the state (TxPlayCtrl), the speed of fast forward and backward (a picture every
 * 300 / Speed ms; 0 is taken as 2) and the byte position of PS_DragPos; the playback
 * thread acts on them at its next turn. A state above PS_DragPos is not acted on. */
KWSDK_API unsigned char KwFile_PlayCtrl(int Handle, int PlayCtrl, int Speed, int Pos);
/* The current state (TxPlayCtrl); 0 for a stale or 0 handle. */
KWSDK_API int KwFile_GetPlayState(int Handle);
/* Stops the playback thread and frees the player; 1. */
KWSDK_API unsigned char KwFile_Close(int Handle);
/* Linux addition, off by default. On: PS_StepBackward shows the picture before the one
 * shown (decoding on from the key frame before it) instead of the previous key frame. */
KWSDK_API unsigned char KwFile_SetExactStep(int Handle, unsigned char On);

/* ---------------------------------------------------------------- time */

/* All times are local; nothing converts time zones. Seconds count from 1970-01-01 00:00;
 * a date-time value counts days since 1899-12-30. */
KWSDK_API void Kw_time_tToSystemTime(SYSTEMTIME* out, int seconds);
KWSDK_API int Kw_SystemTimeTotime_t(SYSTEMTIME st);
KWSDK_API int Kw_GetTime(void);
KWSDK_API double Kw_GetDateTime(void);
KWSDK_API void Kw_GetNetTime(TNetTime* out);
KWSDK_API double Kw_NetTimeToDateTime(TNetTime t);
KWSDK_API void Kw_DateTimeToNetTime(TNetTime* out, double value);

/* ---------------------------------------------------------------- sound */

/* Chooses the ALSA PCM devices for the sound outputs (playback) and talk captures
 * (capture) opened after the call; both are "default" until chosen. NULL keeps the
 * current choice, "" returns to "default". Returns 1. */
KWSDK_API unsigned char Kw_SetAudioDevice(const char* playback, const char* capture);

/* ---------------------------------------------------------------- network helpers */

/* 1 when a TCP connection to Host (name or dotted IPv4 address) and Port can be opened
 * within TimeOut milliseconds; the connection is closed again at once. A refused
 * connection gives 0 without waiting out the time-out. */
KWSDK_API unsigned char FastPing(const char* Host, int Port, int TimeOut);

/* ---------------------------------------------------------------- record files */

/* Progress of a conversion: the conversion's id (0..0x7FFFFFFE, new for every call),
 * the source offset reached, the source's size, done (1 only in the last call of a
 * conversion that ran to the end), and UserCustom. Linux addition: for a source larger
 * than 2 GiB - 1 position and size are both given in KiB, so their ratio stays right. */
typedef void (*TOnFile_Transform)(int Id, int Position, int FileSize, int Done, int UserCustom);

/* Copies the frames of the record file SrcFile into DstFile without re-encoding. The
 * output is AVI unless DstFile ends in .mp4 or .mkv (Linux addition: MP4, Matroska).
 * IsCancel (may be NULL) is cleared at the start and read before every frame; set it to
 * non-zero to stop, which leaves a shorter but complete output and returns 0.
 * CallBack (may be NULL) is called on the calling thread: (id, 0, size, 0) at the start,
 * (id, offset, size, 0) before every frame, and (id, offset, size, 1) at the end; after
 * a cancel the last call has done 0; a write failure ends with one call (done 1 unless
 * cancelled) and returns 0. A missing source, one of 256 bytes or less, or an output
 * that cannot be created returns 0 without any call. A damaged tail ends the
 * conversion normally. Returns 1 when the conversion ran to the end. */
KWSDK_API unsigned char KwFile_TransformToAVI(const char* SrcFile, const char* DstFile,
                                              int* IsCancel, TOnFile_Transform CallBack,
                                              int UserCustom);

/* ---------------------------------------------------------------- library */

/* The library's version, e.g. "0.1.0". */
KWSDK_API const char* Kw_GetVersion(void);

/* Receives the library's log lines: level 1 error, 2 warning, 3 info, 4 debug; context
 * names the device and play handle as "ip:port h=handle", an empty part left out ("" when
 * there is none); context and text are valid during the call only. */
typedef void (*TOnKw_Log)(int level, const char* context, const char* text, int userCustom);

/* Linux addition. Sends the log lines up to maxLevel (1..4; a value outside is taken as
 * the nearest end) to proc with userCustom; a NULL proc sends them to stderr again, one
 * line each: "kwsdk: [level] context: text". Until the first call, errors and warnings go
 * to stderr. proc runs on the thread that logs, with no library lock held, and may call
 * Kw_SetLogCallback; what it throws is ignored. Returns 1. */
KWSDK_API unsigned char Kw_SetLogCallback(TOnKw_Log proc, int maxLevel, int userCustom);

/* ---------------------------------------------------------------- LAN search */

/* One device that answered a LAN search: device type (11, 13 or 14 from a family-A
 * device, 12 for every family-B device), video channels, data (command) port, web
 * server port, name, IP address, MAC address, subnet mask, gateway and DNS server. The
 * texts are NUL-terminated and valid during the call only. */
typedef void (*TOnSearch_Device)(int devType, int channels, int dataPort, int webPort,
                                 const char* name, const char* ip, const char* mac,
                                 const char* mask, const char* gateway, const char* dns);

/* Opens the two search sockets (family A: group 239.255.255.250, local port 1899;
 * family B: group 224.11.11.11, local port 10002) and stores callback. Returns 1 when
 * it opened them; 0 when the search was initialised already (the first callback stays;
 * call KwSearch_Free first to change it). A port held by another program without
 * address reuse still returns 1; that family then finds nothing. */
KWSDK_API unsigned char KwSearch_Init(TOnSearch_Device callback);

/* Sends one search request to each family from the local address localIp (NULL:
 * "0.0.0.0", any) and forgets which devices were reported, so every device that answers
 * is reported once again. Replies keep arriving until the next search or
 * KwSearch_Free; there is no end-of-search notice. The callback runs on a receive thread
 * of the library with no library lock held, once per device IP address and search (up
 * to 512 devices); it may call any KwSearch_ function, KwSearch_Free included. Linux:
 * with a local address other than "0.0.0.0" only replies sent straight to that address
 * arrive (a socket bound to one address receives no group datagrams). Returns 0 when
 * not initialised. */
KWSDK_API unsigned char KwSearch_SearchDevice(const char* localIp);

/* Closes the search sockets and drops the callback; no callback starts after it returns
 * (called from inside the callback, that call finishes first). Returns 0 when not
 * initialised. */
KWSDK_API unsigned char KwSearch_Free(void);
/* ---------------------------------------------------------------- talk */

/* Talk sends the sound of the capture device (Kw_SetAudioDevice) to a family-A device in
 * packets of 4096 bytes of PCM, in the format of the device's AudioCfg record of channel
 * 0 (0 bits per sample are taken as 16). Talk handles are opaque positive ints; a freed
 * or unknown handle gives 0 and touches nothing. Capture runs on a thread of the talk
 * object; no callback reaches the application. */

/* Creates a talk object (no target, mode 0) and writes its handle to *Talk; 0 when Talk
 * is NULL. */
KWSDK_API unsigned char KwNet_InitTalk(int* Talk);
/* Mode 0 sends each packet as one UDP datagram to the play object's device address
 * (DevIP) at its data port; any other mode over a TCP connection to SvrIP and the data
 * port (made here, within the play object's ConnTimeOut; a connection to another device
 * is replaced, one to the same device kept). With a play handle: capture restarts in
 * that device's format and talk goes to it; the talk object keeps a copy of what it needs,
 * so the play object may be freed meanwhile. Returns 0 for a family-B play object (type
 * 12; only the mode is stored), an unknown play handle (nothing changes), a device
 * address longer than 19 bytes, a TCP connection that fails, or a capture device that
 * cannot be opened (Linux addition: these leave talk silent). Play 0 stops capture and
 * keeps the sockets; 1. */
KWSDK_API unsigned char KwNet_SetTalk(int Talk, int Play, int Mode);
/* Stops capture, closes both sockets and frees the talk object; 1. */
KWSDK_API unsigned char KwNet_FreeTalk(int Talk);
/* ---------------------------------------------------------------- management server */

/* The management server's configuration: three lists of fixed-layout entries. The
 * library passes the entries' bytes through without interpreting them, except the
 * pointers below. All arrays and blocks belong to the record: only KwMgr_CopySvrCfg
 * makes them and only KwMgr_FreeSvrCfg releases them. */

/* A first-list entry (176 bytes): 168 bytes of data, then a pointer to the entry's
 * 888-byte block, or NULL when it has none. */
typedef struct TSvrCfgEntryA {
  unsigned char Data[168];
  unsigned char* Block;
} TSvrCfgEntryA;

/* A second-list entry (260 bytes). */
typedef struct TSvrCfgEntryB {
  unsigned char Data[260];
} TSvrCfgEntryB;

/* A sub-entry of a third-list entry (12 bytes). */
typedef struct TSvrCfgSubEntry {
  unsigned char Data[12];
} TSvrCfgSubEntry;

/* A third-list entry (56 bytes): two 20-byte texts, a value, and Count sub-entries. */
typedef struct TSvrCfgEntryC {
  char Text1[20];
  char Text2[20];
  unsigned int Value;
  int Count;
  TSvrCfgSubEntry* Items;
} TSvrCfgEntryC;

/* The configuration record (48 bytes). */
typedef struct TSvrCfg {
  int CountA;
  TSvrCfgEntryA* ListA;
  int CountB;
  TSvrCfgEntryB* ListB;
  int CountC;
  TSvrCfgEntryC* ListC;
} TSvrCfg;

/* Receives the server's configuration: UserCustom of KwMgr_Init and the record, which is
 * valid during the call only (the library releases it when the call returns; keep a copy
 * with KwMgr_CopySvrCfg). Runs on the client's own receive thread, with no library lock
 * held; it may call any KwMgr_ function, KwMgr_Free of its own client included. */
typedef void (*TOnMgr_SvrCfg)(int UserCustom, TSvrCfg* Cfg);

/* Creates a management client and writes its handle (0 on failure). CallBack may be
 * NULL (configurations are then dropped). The client keeps itself connected once
 * KwMgr_Connect has set its server: every second while not connected it connects and
 * logs in again. Returns 1 when created. */
KWSDK_API unsigned char KwMgr_Init(int* Handle, TOnMgr_SvrCfg CallBack, int UserCustom);
/* Stops the client (timer, socket, threads) and releases it; 1, or 0 for a stale handle.
 * May be called from inside the client's own callback. */
KWSDK_API int KwMgr_Free(int Handle);
/* Stores the arguments (the reconnects use them), closes a connection that is open,
 * connects to Host:Port (a name or dotted IPv4 address; the connect ends after about 2
 * seconds) and logs in (the answer is awaited for at most 3 seconds). 1 when logged in;
 * 0 when the connect or the login failed (a refused login closes the connection again),
 * for a NULL text, an empty Host or a Port outside 1..65535. */
KWSDK_API int KwMgr_Connect(int Handle, const char* UserName, const char* Password,
                            const char* Host, int Port, int ClientId);
/* 1 while the client is connected. */
KWSDK_API int KwMgr_IsConn(int Handle);
/* Asks the server for its configuration, which comes later through the callback. 0 when
 * not connected (nothing is sent) or the request could not be sent; 1 when sent. */
KWSDK_API int KwMgr_GetCfg(int Handle);
/* Sends Len bytes of Buf as they are; 1 when connected and all of them went out. */
KWSDK_API unsigned char KwMgr_SendPkt(int Handle, const void* Buf, int Len);
/* Deep copy of Src into Dst (counts, the three arrays, the blocks and the sub-entry
 * arrays). Dst must be zero-filled or hold a record made by the library; what it held
 * is released. 1 when copied; 0 for a NULL pointer or when memory ran out (Dst is then
 * left empty). */
KWSDK_API int KwMgr_CopySvrCfg(TSvrCfg* Dst, const TSvrCfg* Src);
/* The size of the record in the server's serialised form:
 * 4 + sum(172, plus 888 for an entry with a block) + 4 + 260 * CountB + 4 +
 * sum(48 + 12 * Count). 0 for NULL. */
KWSDK_API int KwMgr_GetSvrCfgSize(const TSvrCfg* Cfg);
/* Releases the blocks and arrays of a record made by the library and sets it to zero;
 * 1, or 0 for NULL. */
KWSDK_API unsigned char KwMgr_FreeSvrCfg(TSvrCfg* Cfg);

/* ---------------------------------------------------------------- remote records */

/* Linux addition: the record server client behind the remote search and player dialogs
 * of libkwsdk-ui.so, for programs that bring their own user interface. A record server
 * (or a device serving its own recordings) lists the files of a device, lets them be
 * downloaded (TFTP from the server, or HTTP from the device when server and device are
 * the same host) and streams one file into display targets. Every wait on the network
 * ends: connects after 3 s, replies after 5 s (the first search reply after 10 s), and
 * a cancel or KwRec_PlayClose ends them at once. Player handles are opaque positive
 * ints like all others; a stale or 0 handle gives 0. */

/* One file on the server (80 bytes, as the server lists it): its name (a path,
 * NUL-padded; all 64 bytes when it has no NUL), 4 bytes carried unchanged, the start
 * and end time in seconds since 1970, local time (start 0: unknown; end 0: still
 * recording) and the size in bytes. */
typedef struct TRecFileEntry {
  char FileName[64];
  unsigned char Reserved[4];
  int StartTime;
  int EndTime;
  unsigned int FileSize;
} TRecFileEntry;

/* Why a connection of the record client did not get as far as asked (search results
 * and KwRec_GetPlayStatus). */
typedef enum TRecStatus {
  Rec_Ok = 0,
  Rec_CannotConnect = 1, /* the connect failed or timed out */
  Rec_BadText = 2,       /* a user name, password or address longer than 19 bytes */
  Rec_NotConnected = 3,
  Rec_SendFailed = 4,
  Rec_NoReply = 5,   /* no whole reply within its wait, or the connection ended */
  Rec_Refused = 6,   /* the login was refused */
  Rec_Ignored = 7,   /* the search reply carried another command or status */
  Rec_Cancelled = 8
} TRecStatus;

/* Searches the server SvrIP:SvrPort (login User/Psw) for the files of device DevIP,
 * channel Chl, record type RecType (1 normal, 2 alarm) that overlap FromTime..ToTime
 * (seconds since 1970, local time). Blocks while it connects, logs in and reads the
 * list, which may come in several packets; the connection is closed again. The first
 * MaxEntries entries received are written to Entries (the rest are dropped). *Total
 * (may be NULL) gets the number the server announced, *Complete (may be NULL) 1 when all
 * of them arrived: a list whose next packet does not come within 5 s, or whose
 * connection ends, stops with the entries received. IsCancel (may be NULL) is read about
 * every 50 ms; non-zero ends every wait at once. Returns the number of entries written,
 * or -TRecStatus when no list came (connect, login or request failed, cancelled before
 * the first reply); a NULL text, a port outside 1..65535, a channel or type outside
 * 0..255 or Entries NULL with MaxEntries above 0 give -Rec_BadText. */
KWSDK_API int KwRec_Search(const char* SvrIP, int SvrPort, const char* User, const char* Psw,
                           const char* DevIP, int Chl, int RecType, int FromTime, int ToTime,
                           TRecFileEntry* Entries, int MaxEntries, int* Total, int* Complete,
                           int* IsCancel);

/* The text of one column of the list row showing Entry: 0 the row number Number as
 * "%3d", 1 the name, 2 the size ("%.2f M" of MiB with thousands separators), 3 the start
 * and 4 the end as "yyyy-MM-dd hh:nn:ss" (empty start when unknown; "Recording" while
 * still recording), 5 the duration in seconds (empty while recording). Returns the
 * text's length and writes it with its NUL when it fits BufSize; 0 for another column,
 * NULL pointers or a text that does not fit (Buf then holds ""). */
KWSDK_API int KwRec_GetRowText(const TRecFileEntry* Entry, int Number, int Column, char* Buf,
                               int BufSize);

/* The folder downloads go to, "${XDG_DATA_HOME:-~/.local/share}/<program>/Download/",
 * created when missing. Returns the text's length and writes it with its NUL when it
 * fits; 0 when it does not fit or the folder cannot be made. */
KWSDK_API int KwRec_GetDownloadFolder(char* Buf, int BufSize);

/* The local file name of a server file name: a name starting with "/" has each "/"
 * replaced by "_" ("/rec/ch0/a.ra2" gives "_rec_ch0_a.ra2"), any other name gives its
 * file part, so no name places a file outside the folder. Returns the text's length
 * and writes it with its NUL when it fits; 0 when it does not fit or no usable name
 * remains (an empty name, one ending in "/", "." or ".."). */
KWSDK_API int KwRec_GetLocalFileName(const char* ServerName, char* Buf, int BufSize);

/* Download progress: bytes received so far and the file's size (the server's, else the
 * entry's FileSize; 0 when unknown), and UserCustom. */
typedef void (*TOnRec_Progress)(unsigned long long Bytes, unsigned long long Total,
                                int UserCustom);

/* Downloads Entry into LocalFile (a full path; its folder must exist). When SvrIP and
 * DevIP name different hosts, by TFTP from SvrIP at TftpPort (0: the record server's
 * port 3002); when they are the same host, by HTTP GET of
 * "http://DevIP:HttpPort<name>" from the device. Blocks until the transfer ends; the
 * bytes go to LocalFile + ".part", renamed to LocalFile only when the whole file came,
 * removed otherwise. A transfer that stays silent for 4 s fails; an HTTP status of 400
 * or more fails. Progress (may be NULL) runs on the calling thread as bytes arrive, with
 * no library lock held. IsCancel (may be NULL) is read at least once a second;
 * non-zero ends the transfer. Returns 1 when the whole file arrived, 0 when the
 * transfer failed (ErrorText, when not NULL, gets a short reason, cut to ErrorSize),
 * -1 when it was cancelled. */
KWSDK_API int KwRec_Download(const char* SvrIP, int TftpPort, const char* DevIP, int HttpPort,
                             const TRecFileEntry* Entry, const char* LocalFile,
                             TOnRec_Progress Progress, int UserCustom, int* IsCancel,
                             char* ErrorText, int ErrorSize);

/* The position bar of a remote player: its position and maximum (byte offsets in the
 * server's file; the maximum is 1000 until frames arrive, then the file's size) after
 * each frame, and UserCustom. Runs on the player's thread with no library lock held; it
 * may call any exported function, KwRec_PlayClose of its own player included (that call
 * returns 1 at once and the player is closed after the callback has returned). */
typedef void (*TOnRec_PlayProgress)(int Position, int Maximum, int UserCustom);

/* Creates a player of Entry on the server SvrIP:SvrPort (login User/Psw, device DevIP)
 * and writes its handle (0 on failure). It connects at the first KwRec_PlayCtrl with
 * PS_Play: connect, login, open (the file's record header sets up the decoder, the
 * sound output and the picture size), start, and PS_Play at speed 1; pictures go to the
 * display targets of channel 0, sound to the sound output. Progress may be NULL. Returns
 * 1 when created; 0 for a NULL pointer or a port outside 1..65535. */
KWSDK_API unsigned char KwRec_PlayOpen(int* Handle, const char* SvrIP, int SvrPort,
                                       const char* User, const char* Psw, const char* DevIP,
                                       const TRecFileEntry* Entry, TOnRec_PlayProgress Progress,
                                       int UserCustom);
/* Adds / removes a display target (channel 0 shows the file); the record must stay valid
 * while listed. */
KWSDK_API unsigned char KwRec_AddDspInfo(int Handle, TxDspInfo* PInfo);
KWSDK_API unsigned char KwRec_DelDspInfo(int Handle, TxDspInfo* PInfo);
/* Value non-zero: no sound. */
KWSDK_API unsigned char KwRec_AudioMute(int Handle, int Value);
/* A button of the player (a TxPlayCtrl value from PS_Play to PS_StepForward): sends the
 * play-control request with its speed. Play, pause and the steps ask for speed 1; the
 * fast buttons double their speed on every press, starting again after the other fast
 * button (2, 4, 8, 16, 32, 2, ...); stop repeats the last speed; every request repeats
 * the last position. PS_Play without a connection connects (again). A request without
 * a connection is dropped. Returns 1 when taken; 0 for another value. */
KWSDK_API unsigned char KwRec_PlayCtrl(int Handle, int PlayCtrl);
/* The position bar. While the user drags it (between KwRec_BeginDrag and KwRec_EndDrag)
 * frames do not move it; KwRec_DragTo asks to pause and seek (PS_Pause, then PS_DragPos)
 * when Pos lies more than a hundredth of the maximum from the last position set, and
 * sends nothing otherwise. Return 1. */
KWSDK_API unsigned char KwRec_BeginDrag(int Handle);
KWSDK_API unsigned char KwRec_DragTo(int Handle, int Pos);
KWSDK_API unsigned char KwRec_EndDrag(int Handle);

/* The state of a player. */
typedef struct TRecPlayStatus {
  int Connected; /* 1 while logged in with the file started */
  int LastError; /* TRecStatus of the latest connect */
  int Position;  /* the position bar */
  int Maximum;
  int Speed;    /* of the last request */
  int PlayCtrl; /* the TxPlayCtrl of the last request; 0 before the first */
  int Width;    /* the picture size of the file's header; 0 until it is open */
  int Height;
  unsigned long long Frames; /* frames received */
  unsigned long long VideoFrames;
  unsigned long long Bytes; /* stream bytes received */
} TRecPlayStatus;
/* Fills *Status; 1, or 0 for a stale handle or NULL. */
KWSDK_API unsigned char KwRec_GetPlayStatus(int Handle, TRecPlayStatus* Status);
/* Stops the player (its connection, thread and media) and frees it; 1. */
KWSDK_API unsigned char KwRec_PlayClose(int Handle);

#ifdef __cplusplus
}
#endif

#endif /* KWSDK_KWSDK_H */
