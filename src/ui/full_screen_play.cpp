/*
 * Full-screen modal view of one channel of a play object. The constructor points dsp_ at the
 * picture widget's library window. Play registers dsp_ with the play object only while exec runs.
 * resizeEvent keeps the target rectangle at the whole client area, and NextChannel moves both the
 * picture and the audio mask to the following channel.
 */
#include "ui/full_screen_play.h"

#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "ui/picture_widget.h"

namespace kw::ui {

// A frameless top-level window; the black palette with auto-fill paints black wherever the picture
// does not cover.
TFFullScreenPlay::TFFullScreenPlay(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint),
      picture_(new PictureWidget(this)),
      button_(new QToolButton(this)) {
  setObjectName("TFFullScreenPlay");
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
  button_->setObjectName("BtnChannel");
  button_->setFixedSize(30, 30);
  button_->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  // The button never takes keyboard focus from the dialog.
  button_->setFocusPolicy(Qt::NoFocus);
  connect(button_, &QToolButton::clicked, this, &TFFullScreenPlay::NextChannel);
  // The display target starts at the picture's handle and channel 0; the rectangle arrives with
  // the first resizeEvent.
  dsp_.DspHandle = picture_->Handle();
  dsp_.Channel = 0;
  setWindowState(Qt::WindowMaximized);
}

void TFFullScreenPlay::SetChannelCount(int count) {
  // Example: 0 becomes 1 and 100 becomes 64, matching the 64 bits of the audio mask.
  channelCount_ = std::clamp(count, 1, 64);
}

void TFFullScreenPlay::SetChannel(int channel) {
  // The channel is stored through Kw_SetDspInfo rather than written directly, with no rectangle
  // passed.
  Kw_SetDspInfo(&dsp_, dsp_.DspHandle, std::clamp(channel, 0, 63), nullptr);
}

void TFFullScreenPlay::NextChannel() {
  // Wraps around: with 4 channels, channel 3 is followed by 0 and channel 1 by 2.
  const int next = dsp_.Channel + 1 >= channelCount_ ? 0 : dsp_.Channel + 1;
  Kw_SetDspInfo(&dsp_, dsp_.DspHandle, next, nullptr);
  // One bit per channel: next 2 gives mask 0b100, so only channel 2 is heard.
  KwNet_AudioPlayMask(play_, 1ULL << next);
  // Blackens the framebuffer so the previous channel's picture does not linger until the next
  // frame arrives.
  picture_->Window()->Clear();
  picture_->update();
}

// dsp_ lives in this stack object, so it is added only after the handle and channel are set. It is
// removed after exec returns and before the view is destroyed.
int TFFullScreenPlay::Play(int play, int channelCount, int channel, QWidget* parent) {
  TFFullScreenPlay view(parent);
  view.SetPlayHandle(play);
  view.SetChannelCount(channelCount);
  view.SetChannel(channel);
  KwNet_AddDspInfo(play, view.DspInfo());
  const int result = view.exec();
  KwNet_DelDspInfo(play, view.DspInfo());
  return result;
}

void TFFullScreenPlay::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  picture_->setGeometry(rect());
  // The picture covers the whole rectangle, so raise keeps the button above it at the top right.
  button_->move(width() - button_->width(), 0);
  button_->raise();
  // The whole client area in widget coordinates, from the top-left corner to the current width and
  // height.
  const TxRect all{0, 0, width(), height()};
  Kw_SetDspInfo(&dsp_, picture_->Handle(), dsp_.Channel, &all);
}

void TFFullScreenPlay::showEvent(QShowEvent* event) {
  // Visibility is decided at show time; a later SetChannelCount takes effect only at the next
  // show.
  button_->setVisible(channelCount_ > 1);
  QDialog::showEvent(event);
}

// A double click anywhere closes the view with the Rejected result, which Play returns.
void TFFullScreenPlay::mouseDoubleClickEvent(QMouseEvent*) {
  reject();
}

}  // namespace kw::ui
