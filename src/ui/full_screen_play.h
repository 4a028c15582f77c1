#pragma once
// TFFullScreenPlay: the full-screen live view of one channel of a play object. Borderless,
// black and maximised; its display target always names its own picture and its whole
// client area. A 30 x 30 button at the top right steps through the channels (shown only
// for a device with more than one) and lets only the shown channel be heard. Esc or a
// double click closes the view.
//
// Threads: user-interface thread. Ownership: the play object is the caller's.
#include <QDialog>

#include "kwsdk/kwsdk.h"

class QToolButton;

namespace kw::ui {

class PictureWidget;

class TFFullScreenPlay : public QDialog {
  Q_OBJECT
 public:
  explicit TFFullScreenPlay(QWidget* parent = nullptr);

  // Shows channel `channel` of play handle `play` (a device with `channelCount` channels)
  // modally: adds the view's target to the play object, shows, then removes the target.
  // Returns the dialog's result.
  static int Play(int play, int channelCount, int channel, QWidget* parent = nullptr);

  int PlayHandle() const { return play_; }
  void SetPlayHandle(int play) { play_ = play; }
  int ChannelCount() const { return channelCount_; }
  void SetChannelCount(int count);  // 1..64
  int Channel() const { return dsp_.Channel; }
  void SetChannel(int channel);  // 0..63
  TxDspInfo* DspInfo() { return &dsp_; }
  QToolButton* ChannelButton() const { return button_; }
  PictureWidget* Picture() const { return picture_; }

  // The next channel (0 after the last) is shown and is the only one heard.
  void NextChannel();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  PictureWidget* picture_;
  QToolButton* button_;
  int play_ = 0;
  int channelCount_ = 1;
  TxDspInfo dsp_{};
};

}  // namespace kw::ui
