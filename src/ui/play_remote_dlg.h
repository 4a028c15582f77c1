#pragma once
// TFPlayRemoteDlg: plays one file of a record server into its black picture panel, with
// play, pause, fast and step buttons and a position bar. The library's remote player
// (KwRec_) does the network and the media work on its own thread; the dialog hands it
// the panel as display target, sends the buttons, and follows its position with a
// timer. Seeking by the bar can be switched off (a device serving its own recordings).
//
// Threads: user-interface thread only. Ownership: owns its widgets and the player.
#include <QDialog>

#include "kwsdk/kwsdk.h"
#include "ui/remote_session.h"

class QPushButton;
class QSlider;
class QTimer;

namespace kw::ui {

class PictureWidget;
class TLangForm;

class TFPlayRemoteDlg : public QDialog {
  Q_OBJECT
 public:
  // session: the server, its login and (first of devices) the device.
  TFPlayRemoteDlg(const RemoteSession& session, const TRecFileEntry& entry, bool canSeek,
                  QWidget* parent = nullptr);
  ~TFPlayRemoteDlg() override;

  // The player's state as it is now (zeros without a player).
  TRecPlayStatus Status() const;
  bool CanSeek() const { return canSeek_; }
  PictureWidget* Panel() const { return pnlPlay_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Control(int playCtrl);
  void FollowPlayer();
  void UpdateTarget();

  bool canSeek_;
  int player_ = 0;
  bool shown_ = false;
  TxDspInfo target_{};
  PictureWidget* pnlPlay_ = nullptr;
  QSlider* tb_ = nullptr;
  QTimer* follow_ = nullptr;
  TLangForm* lang_ = nullptr;
};

}  // namespace kw::ui
