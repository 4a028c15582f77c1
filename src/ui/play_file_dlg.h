#pragma once
// TFPlayFileDlg: the record-file player window. Up to 16 record files play at once, one
// per pane of a split window (synchronous style), or one after another in pane 1 (queue
// style). The transport buttons, the position bar and the mute box act on the selected
// pane's file; only that file reports progress and only it can be heard. The files menu
// lists the files last opened; files dropped on the window open as a list. Pictures move
// between panes by dragging with the mouse.
//
// Pane slot i (1..16) always belongs to pane i. A pane shows a file when its slot is
// attached to it and holds an open file player.
//
// Settings (the settings store, key "SoftWare\" + the host program's base name):
// "SplitNum" (default 1) and "Mute" (default false).
//
// Threads: user-interface thread only. The file players' progress messages reach the
// dialog through its message window (KwWindow), queued to this thread.
// Ownership: owns the 16 slots and their file players, which it closes when it closes.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>

class QAction;
class QActionGroup;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QPushButton;
class QSlider;

namespace kw::ui {

class KwWindow;
class TDspItem;
class TLangForm;
class TSplitWindowEx;

class TFPlayFileDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kPanes = 16;

  // One pane's file: its path, its player handle (0 when none) and the speeds of the
  // fast buttons.
  struct Slot {
    QString path;
    int handle = 0;
    int fastBackward = 0;
    int fastForward = 0;
  };

  explicit TFPlayFileDlg(QWidget* parent = nullptr);
  ~TFPlayFileDlg() override;

  // false: synchronous ("SynchPlay"), true: queue ("QueuePlay").
  void SetQueueStyle(bool queue) { queueStyle_ = queue; }
  bool QueueStyle() const { return queueStyle_; }
  // Opens a list of files, one path per line.
  void OpenFileList(const QString& text, bool start);

  // What the dialog shows, for its host program and its tests.
  TSplitWindowEx* SplitWindow() const { return sw_; }
  const Slot& PaneSlot(int pane) const { return slots_.at(pane - 1); }
  // The pane whose slot is attached and the pane is shown a file (1..16), else false.
  bool PaneShowsFile(int pane) const;
  int SelectedPane() const;
  QSlider* PositionBar() const { return tb_; }
  QMenu* ListMenu() const { return mList_; }
  QStringList ListedFiles() const { return listed_; }
  TLangForm* LangForm() const { return lang_; }
  // The action the play button runs now (ActPlay or ActPause).
  QAction* PlayButtonAction() const { return playCarries_; }
  // The window that receives the selected file's progress messages.
  int MessageHandle() const;

  // The transport controls, as the buttons run them.
  void Play();
  void Pause();
  void Stop();
  void FastForward();
  void FastBackward();
  void StepForward();
  void StepBackward();
  // Moves the picture of pane `from` to pane `to` (exchanging when both show files).
  void MovePicture(int from, int to);
  // Plays the listed file at index (queue style only).
  void PlayListed(int index);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void OnLanguageChanged();
  void OnMessage(unsigned msg, int wParam, int lParam);
  void OnPaneSelected();
  void OnBarChanged(int value);
  void OnBarReleased();
  void OnMuteToggled();
  void UpdatePlayButton();
  void CarryOnPlayButton(QAction* action);
  void UpdateListChecks();
  void PlayInPane(int pane, const QString& path, bool start);
  void ClosePane(int pane);
  void CloseAllPanes();
  void QueueAdvance();
  void SetBarFromPlayer(int value);
  // Slot `pane` is attached to pane `pane` as its play object.
  bool IsAttached(int pane) const;
  Slot* SelectedSlot();
  int SelectedHandle();
  QString SettingsKey() const;

  std::array<Slot, kPanes> slots_{};
  bool queueStyle_ = false;
  bool dragging_ = false;
  int lastPosition_ = 0;
  bool barFromPlayer_ = false;  // the bar is being set by the player's progress
  int dragSource_ = 0;
  QStringList listed_;

  KwWindow* messages_ = nullptr;
  TLangForm* lang_ = nullptr;
  TSplitWindowEx* sw_ = nullptr;
  QSlider* tb_ = nullptr;
  QPushButton* btnPlay_ = nullptr;
  QPushButton* btnStop_ = nullptr;
  QAction* playCarries_ = nullptr;  // the action BtnPlay runs: ActPlay or ActPause
  QCheckBox* chkMute_ = nullptr;
  QAction* actPlay_ = nullptr;
  QAction* actPause_ = nullptr;
  QAction* actStop_ = nullptr;
  QMenu* mList_ = nullptr;
  QMenu* mSplit_ = nullptr;
  QMenu* mPlayStyle_ = nullptr;
  QMenu* mLanguage_ = nullptr;
  QAction* actSynch_ = nullptr;
  QAction* actQueue_ = nullptr;
};

}  // namespace kw::ui
