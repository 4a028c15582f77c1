/*
 * Plays one record-server file. The constructor builds the panel, the bar and the buttons, opens
 * the remote player with the session's server, login and first device, and registers the panel as
 * the player's display target. The first show sends PS_Play, and each button sends its own control
 * code through Control. A 100 ms timer copies the player's maximum and position onto the bar
 * unless the user is holding it; when seeking is allowed, pressing, moving and releasing the bar
 * drive the player's drag calls. Resizing the panel sends the target again, and the destructor
 * removes the target before it closes the player.
 */
#include "ui/play_remote_dlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/lang_form.h"
#include "ui/picture_widget.h"

namespace kw::ui {
namespace {

// How often the position bar follows the player.
constexpr int kFollowMs = 100;

}  // namespace

TFPlayRemoteDlg::TFPlayRemoteDlg(const RemoteSession& session, const TRecFileEntry& entry,
                                 bool canSeek, QWidget* parent)
    : QDialog(parent), canSeek_(canSeek) {
  setObjectName(QStringLiteral("TFPlayRemoteDlg"));
  setWindowTitle(QStringLiteral("Remote files player"));
  // The window stays on top whenever the host program has one or more parameters.
  if (HostParameterCount() >= 1) setWindowFlag(Qt::WindowStaysOnTopHint);

  pnlPlay_ = new PictureWidget(this);
  pnlPlay_->setObjectName(QStringLiteral("PnlPlay"));
  pnlPlay_->setMinimumSize(352, 288);
  pnlPlay_->installEventFilter(this);
  tb_ = new QSlider(Qt::Horizontal, this);
  tb_->setObjectName(QStringLiteral("tb"));
  // The range 0..1000 only holds until FollowPlayer sees a positive Maximum from the player and
  // sets that as the bar's maximum.
  tb_->setRange(0, 1000);
  tb_->setPageStep(100);

  auto* buttons = new QHBoxLayout;
  struct Button {
    const char* name;
    const char* text;
    int ctrl;
  };
  const Button kButtons[] = {
      {"BtnPlay", "Play", PS_Play},
      {"BtnPause", "Pause", PS_Pause},
      {"BtnStop", "Stop", PS_Stop},
      {"BtnFastBackward", "FastBack", PS_FastBackward},
      {"BtnFastForward", "FastForw", PS_FastForward},
      {"BtnStepBackward", "StepBack", PS_StepBackward},
      {"BtnStepForward", "StepForw", PS_StepForward},
  };
  for (const Button& b : kButtons) {
    auto* w = new QPushButton(QString::fromLatin1(b.text), this);
    w->setObjectName(QLatin1String(b.name));
    w->setAutoDefault(false);
    connect(w, &QPushButton::clicked, this, [this, ctrl = b.ctrl] { Control(ctrl); });
    buttons->addWidget(w);
    // The Stop button is built and connected like the others, but it stays hidden.
    if (b.ctrl == PS_Stop) w->setVisible(false);
  }
  buttons->addStretch();
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("BtnClose"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close);

  auto* box = new QVBoxLayout(this);
  box->addWidget(pnlPlay_, 1);
  box->addWidget(tb_);
  box->addLayout(buttons);

  lang_ = new TLangForm(this, QStringLiteral("TFPlayRemoteDlg"));

  const QByteArray server = session.server.toUtf8();
  const QByteArray user = session.user.toUtf8();
  const QByteArray psw = session.password.toUtf8();
  // With no devices listed, an empty string goes to KwRec_PlayOpen as the device.
  const QByteArray dev = (session.devices.isEmpty() ? QString() : session.devices.front()).toUtf8();
  KwRec_PlayOpen(&player_, server.constData(), session.port, user.constData(), psw.constData(),
                 dev.constData(), &entry, nullptr, 0);
  // target_ has to hold the panel's handle and size before KwRec_AddDspInfo registers it.
  UpdateTarget();
  KwRec_AddDspInfo(player_, &target_);

  // Without seeking, the bar's signals stay unconnected. Dragging the bar by hand reaches no
  // player, and once it is released the next timer tick can set it back to the player's position.
  if (canSeek_) {
    connect(tb_, &QSlider::sliderPressed, this, [this] { KwRec_BeginDrag(player_); });
    connect(tb_, &QSlider::sliderMoved, this, [this](int pos) { KwRec_DragTo(player_, pos); });
    connect(tb_, &QSlider::sliderReleased, this, [this] {
      // On release the bar's final value is sent once more before EndDrag, so the player ends on
      // the value the bar shows even if no move event carried it.
      KwRec_DragTo(player_, tb_->value());
      KwRec_EndDrag(player_);
    });
  }
  follow_ = new QTimer(this);
  follow_->setObjectName(QStringLiteral("TimFollow"));
  connect(follow_, &QTimer::timeout, this, [this] { FollowPlayer(); });
  follow_->start(kFollowMs);
  resize(640, 560);
}

TFPlayRemoteDlg::~TFPlayRemoteDlg() {
  // The display target is removed while the player still exists, and only then is the player
  // closed.
  KwRec_DelDspInfo(player_, &target_);
  KwRec_PlayClose(player_);
}

TRecPlayStatus TFPlayRemoteDlg::Status() const {
  TRecPlayStatus s{};
  KwRec_GetPlayStatus(player_, &s);
  return s;
}

void TFPlayRemoteDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // shown_ makes only the first show start playback, so hiding and showing the dialog again does
  // not send a second PS_Play.
  if (shown_) return;
  shown_ = true;
  Control(PS_Play);  // connects, opens and starts the file
}

bool TFPlayRemoteDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlPlay_ && event->type() == QEvent::Resize) {
    // The target follows the panel.
    UpdateTarget();
  }
  return QDialog::eventFilter(watched, event);
}

void TFPlayRemoteDlg::UpdateTarget() {
  const TxRect panel{0, 0, pnlPlay_->width(), pnlPlay_->height()};
  Kw_SetDspInfo(&target_, pnlPlay_->Handle(), 0, &panel);
}

void TFPlayRemoteDlg::Control(int playCtrl) {
  KwRec_PlayCtrl(player_, playCtrl);
}

void TFPlayRemoteDlg::FollowPlayer() {
  // While the slider is held, the user's drag owns the bar and the player's position is not
  // applied.
  if (tb_->isSliderDown()) return;
  const TRecPlayStatus s = Status();
  // A zero Maximum keeps the current range. For example, a Maximum of 5400 turns the bar into
  // 0..5400 once and leaves it there while the value stays the same.
  if (s.Maximum > 0 && s.Maximum != tb_->maximum()) tb_->setMaximum(s.Maximum);
  // A zero position leaves the bar where it is.
  if (s.Position > 0) tb_->setValue(s.Position);
}

}  // namespace kw::ui
