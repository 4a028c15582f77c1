/*
 * A dialog that plays recorded files into the panes of a TSplitWindowEx through the KwFile_ calls.
 * Each pane p (1..kPanes) owns slots_[p-1], which holds the open handle and path; a pane counts as
 * attached only while its TDspItem's play object equals p. Only the selected pane's file sends
 * progress to the hidden KwWindow messages_ (read by OnMessage), and only that file may be
 * unmuted; OnPaneSelected re-establishes this after every selection or file change. Files from the
 * Open menu, a drop or OpenFileList's text are either spread over panes (synch style) or played
 * one after another in pane 1 (queue style). The split count and mute setting persist in the
 * settings store.
 */
#include "ui/play_file_dlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCollator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "kwsdk/kwsdk.h"
#include "ui/app_settings.h"
#include "ui/dsp_item.h"
#include "ui/file_type.h"
#include "ui/kw_window.h"
#include "ui/lang_form.h"
#include "ui/split_window.h"

namespace kw::ui {
namespace {

constexpr unsigned kProgressMessage = 0x2B72;
constexpr unsigned kEndMessage = 0x2B73;
// These are the Window splits menu entries; each choice stores whatever SplitNum reports after
// SetSplitNum.
constexpr int kSplitEntries[] = {1, 2, 4, 6, 8, 9, 16};

// The next speed of a fast button: doubled, back to 2 when that gives 0 or passes 32.
int NextFastSpeed(int speed) {
  const int next = speed * 2;
  // Traced: 0 gives 2 (0*2 is 0), 2 gives 4, 16 gives 32, and 32 gives 2 because 64 passes 32.
  return (next == 0 || next > 32) ? 2 : next;
}

// The pane count a synchronous list of n files asks for.
int PanesFor(int n) {
  // 3 files ask for 4 panes, 5 ask for 9, and 10 or more ask for 16.
  if (n <= 1) return 1;
  if (n == 2) return 2;
  if (n <= 4) return 4;
  if (n <= 9) return 9;
  return 16;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Without auto-default, Enter in the dialog does not click these buttons.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TFPlayFileDlg::TFPlayFileDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("FPlayFileDlg");
  setWindowTitle("Files player");
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  resize(720, 560);
  // The 1x1 window exists only to receive player messages; its Handle is what KwFile_SetCallBack
  // is given.
  messages_ = new KwWindow(1, 1, this);
  connect(messages_, &KwWindow::message, this, &TFPlayFileDlg::OnMessage);
  BuildControls();
  BuildMenus();

  lang_ = new TLangForm(this, "TFPlayFileDlg");
  connect(lang_, &TLangForm::languageChanged, this, &TFPlayFileDlg::OnLanguageChanged);
  lang_->Apply();

  // A missing setting starts with one pane.
  sw_->SetSplitNum(ReadSettingInt(SettingsKey(), "SplitNum", 1));
  chkMute_->setChecked(ReadSettingBool(SettingsKey(), "Mute", false));
  // Synch style is the start value on every construction; the style is never stored.
  queueStyle_ = false;
  setAcceptDrops(true);
  // The .ra2 association is registered only when the host's file name is "playfile", in any case.
  if (HostFileName().toLower() == "playfile")
    RegisterFileType(QApplication::applicationFilePath(), "ra2");
}

TFPlayFileDlg::~TFPlayFileDlg() {
  // Any file still open is stopped, detached and closed with the dialog.
  CloseAllPanes();
}

int TFPlayFileDlg::MessageHandle() const {
  return messages_->Handle();
}

QString TFPlayFileDlg::SettingsKey() const {
  return "SoftWare\\" + HostBaseName();
}

void TFPlayFileDlg::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  sw_ = new TSplitWindowEx(this);
  sw_->setObjectName("SW");
  sw_->SetSplitNum(1);
  sw_->SetColor(1, 0x808080);  // border: gray
  sw_->SetColor(2, 33023);     // selection: orange
  sw_->SetLineWidth(4);
  sw_->SetTitleShow(false);
  sw_->SetCanDblClick(true);
  layout->addWidget(sw_, 1);
  connect(sw_, &TSplitWindowEx::OnSelected, this, [this] { OnPaneSelected(); });
  // A press selects the pane under it (the split window does that) and picks its picture
  // up; letting go strictly inside another pane moves the picture there.
  connect(sw_, &TSplitWindowEx::OnMouseDown, this, [this] { dragSource_ = SelectedPane(); });
  connect(sw_, &TSplitWindowEx::OnMouseUp, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y, int) {
            // The source is reset before the pane search, so a release outside every pane also
            // ends the drag.
            const int from = dragSource_;
            dragSource_ = 0;
            for (int p = 1; p <= kPanes; ++p) {
              const PaneBox r = sw_->Item(p)->PaneRect();
              // The bounds are strict on both sides: for a pane 0,0,100,100, only x and y from 1
              // to 98 count.
              if (x > r.left && x < r.right - 1 && y > r.top && y < r.bottom - 1) {
                // A release in the source pane, or with no source (0), moves nothing; the search
                // ends at the first pane that contains the point.
                if (from >= 1 && p != from) MovePicture(from, p);
                return;
              }
            }
          });

  tb_ = new QSlider(Qt::Horizontal, this);
  tb_->setObjectName("tb");
  tb_->setPageStep(100);
  tb_->setTickPosition(QSlider::NoTicks);
  // The range stays 0..0 until the first progress message sets the maximum.
  tb_->setRange(0, 0);
  layout->addWidget(tb_);
  connect(tb_, &QSlider::valueChanged, this, &TFPlayFileDlg::OnBarChanged);
  connect(tb_, &QSlider::sliderReleased, this, &TFPlayFileDlg::OnBarReleased);

  actPlay_ = new QAction("Play", this);
  actPlay_->setObjectName("ActPlay");
  actPause_ = new QAction("Pause", this);
  actPause_->setObjectName("ActPause");
  actStop_ = new QAction("Stop", this);
  actStop_->setObjectName("ActStop");
  connect(actPlay_, &QAction::triggered, this, &TFPlayFileDlg::Play);
  connect(actPause_, &QAction::triggered, this, &TFPlayFileDlg::Pause);
  connect(actStop_, &QAction::triggered, this, &TFPlayFileDlg::Stop);

  auto* row = new QHBoxLayout;
  btnPlay_ = Button("BtnPlay", "Play", this);
  // The button triggers whichever action it currently carries (Play or Pause); CarryOnPlayButton
  // sets it on the next line, so playCarries_ is never null after construction.
  connect(btnPlay_, &QPushButton::clicked, this, [this] { playCarries_->trigger(); });
  CarryOnPlayButton(actPlay_);
  btnStop_ = Button("BtnStop", "Stop", this);
  connect(btnStop_, &QPushButton::clicked, actStop_, &QAction::trigger);
  auto* fastBack = Button("BtnFastBackward", "FastBack", this);
  auto* fastFwd = Button("BtnFastForward", "FastForw", this);
  auto* stepBack = Button("BtnStepBackward", "StepBack", this);
  auto* stepFwd = Button("BtnStepForward", "StepForw", this);
  chkMute_ = new QCheckBox("Mute", this);
  chkMute_->setObjectName("ChkMute");
  auto* close = Button("BtnClose", "Close", this);
  for (QWidget* w : std::initializer_list<QWidget*>{btnPlay_, btnStop_, fastBack, fastFwd, stepBack,
                                                    stepFwd, chkMute_})
    row->addWidget(w);
  row->addStretch(1);
  row->addWidget(close);
  layout->addLayout(row);
  connect(fastBack, &QPushButton::clicked, this, &TFPlayFileDlg::FastBackward);
  connect(fastFwd, &QPushButton::clicked, this, &TFPlayFileDlg::FastForward);
  connect(stepBack, &QPushButton::clicked, this, &TFPlayFileDlg::StepBackward);
  connect(stepFwd, &QPushButton::clicked, this, &TFPlayFileDlg::StepForward);
  connect(chkMute_, &QCheckBox::toggled, this, &TFPlayFileDlg::OnMuteToggled);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void TFPlayFileDlg::BuildMenus() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu");
  // layout() is the QVBoxLayout made in BuildControls, so BuildControls must run first.
  layout()->setMenuBar(bar);

  QMenu* mFile = bar->addMenu("File(&F)");
  mFile->setObjectName("mFile");
  QAction* mOpen = mFile->addAction("Open(&O)");
  mOpen->setObjectName("mOpen");
  mFile->addSeparator();
  QAction* mExit = mFile->addAction("Exit(&X)");
  mExit->setObjectName("mExit");
  connect(mExit, &QAction::triggered, this, &QDialog::close);
  connect(mOpen, &QAction::triggered, this, [this] {
    QStringList files = QFileDialog::getOpenFileNames(this, QString(), QString(),
                                                      QString("*.%1 (*.%1)").arg("ra2"));
    if (files.isEmpty()) return;
    QCollator byName;
    byName.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorting is by case-insensitive collation, so "a.ra2" comes before "B.ra2".
    std::sort(files.begin(), files.end(),
              [&](const QString& a, const QString& b) { return byName.compare(a, b) < 0; });
    // OpenFileList takes one newline-separated text, so the chosen names are joined.
    OpenFileList(files.join('\n'), true);
  });

  QMenu* mSetup = bar->addMenu("Setup(&S)");
  mSetup->setObjectName("mSetup");
  mLanguage_ = mSetup->addMenu("Language");
  mLanguage_->setObjectName("mLanguage");
  mSplit_ = mSetup->addMenu("Window splits(&S)");
  mSplit_->setObjectName("mSplit");
  auto* splitGroup = new QActionGroup(this);
  for (int n : kSplitEntries) {
    QAction* a = mSplit_->addAction(QString::number(n));
    a->setCheckable(true);
    a->setData(n);
    splitGroup->addAction(a);
    connect(a, &QAction::triggered, this, [this, n] {
      sw_->SetSplitNum(n);
      WriteSetting(SettingsKey(), "SplitNum", sw_->SplitNum());
    });
  }
  connect(mSplit_, &QMenu::aboutToShow, this, [this] {
    // Checks are refreshed from SplitNum each time the menu opens, because OpenFileList changes
    // the split without touching these actions.
    for (QAction* a : mSplit_->actions()) a->setChecked(a->data().toInt() == sw_->SplitNum());
  });
  mPlayStyle_ = mSetup->addMenu("Play style");
  mPlayStyle_->setObjectName("mPlayStyle");
  auto* styleGroup = new QActionGroup(this);
  actSynch_ = mPlayStyle_->addAction("Synch play");
  actSynch_->setObjectName("mSynchPlay");
  actQueue_ = mPlayStyle_->addAction("Queue Play");
  actQueue_->setObjectName("mQueuePlay");
  for (QAction* a : {actSynch_, actQueue_}) {
    a->setCheckable(true);
    styleGroup->addAction(a);
  }
  connect(actSynch_, &QAction::triggered, this, [this] { queueStyle_ = false; });
  connect(actQueue_, &QAction::triggered, this, [this] { queueStyle_ = true; });
  // The style checks are likewise refreshed from queueStyle_ on opening.
  connect(mPlayStyle_, &QMenu::aboutToShow, this, [this] {
    actSynch_->setChecked(!queueStyle_);
    actQueue_->setChecked(queueStyle_);
  });

  mList_ = bar->addMenu("Files list(&L)");
  mList_->setObjectName("mList");
  // The menu stays disabled until OpenFileList lists at least one existing file.
  mList_->setEnabled(false);
  connect(mList_, &QMenu::aboutToShow, this, &TFPlayFileDlg::UpdateListChecks);
}

void TFPlayFileDlg::OnLanguageChanged() {
  actPlay_->setText(lang_->Text("BtnPlay.Caption", "Play"));
  actPause_->setText(lang_->Text("BtnPause.Caption", "Pause"));
  actStop_->setText(lang_->Text("BtnStop.Caption", "Stop"));
  // The Play button shows the text of the action it carries, so Pause stays labelled Pause after a
  // language change.
  btnPlay_->setText(playCarries_->text());
  btnStop_->setText(actStop_->text());
  // The language menu is filled only the first time, while it is still empty.
  if (mLanguage_->isEmpty()) lang_->FillMenu(mLanguage_);
}

// ---------------------------------------------------------------- panes and files

TFPlayFileDlg::Slot* TFPlayFileDlg::SelectedSlot() {
  const int pane = SelectedPane();
  if (pane < 1 || pane > kPanes) return nullptr;
  // A selected pane whose item no longer carries its own number (its picture moved away) has no
  // slot.
  return IsAttached(pane) ? &slots_[pane - 1] : nullptr;
}

bool TFPlayFileDlg::IsAttached(int pane) const {
  if (pane < 1 || pane > kPanes) return false;
  const TDspItem* item = sw_->Item(pane);
  // Attached means the play object holds exactly this pane's number; MovePicture detaches a pane
  // with an empty QVariant.
  return item && item->PlayObject().isValid() && item->PlayObject().toInt() == pane;
}

int TFPlayFileDlg::SelectedHandle() {
  const Slot* s = SelectedSlot();
  return s ? s->handle : 0;
}

int TFPlayFileDlg::SelectedPane() const {
  const TDspItem* item = sw_->SelectedItem();
  return item ? item->Index() : 0;
}

bool TFPlayFileDlg::PaneShowsFile(int pane) const {
  if (pane < 1 || pane > kPanes) return false;
  return IsAttached(pane) && slots_[pane - 1].handle != 0;
}

void TFPlayFileDlg::ClosePane(int pane) {
  // at() throws for a pane outside 1..kPanes. An empty slot returns at once, so closing twice does
  // nothing.
  Slot& s = slots_.at(pane - 1);
  if (s.handle == 0) return;
  // The file is stopped, its display target removed and the file closed, and the slot is then
  // cleared so it reads as empty.
  KwFile_PlayCtrl(s.handle, PS_Stop, 0, 0);
  KwFile_DelDspInfo(s.handle, sw_->Item(pane)->DspInfo());
  KwFile_Close(s.handle);
  s.handle = 0;
  s.path.clear();
}

void TFPlayFileDlg::CloseAllPanes() {
  for (int p = 1; p <= kPanes; ++p) ClosePane(p);
}

void TFPlayFileDlg::PlayInPane(int pane, const QString& path, bool start) {
  // Any file already in the pane is released first.
  ClosePane(pane);
  Slot& s = slots_.at(pane - 1);
  TDspItem* item = sw_->Item(pane);
  // The pane is attached and its path set before opening, so a failed open leaves an attached pane
  // with handle 0, which PaneShowsFile reports as false.
  item->SetPlayObject(pane);
  s.path = path;
  int handle = 0;
  KwFile_Open(path.toUtf8().constData(), &handle);
  s.handle = handle;
  TxDspInfo* target = item->DspInfo();
  const PaneBox r = item->PictureRect();
  const TxRect picture{r.left, r.top, r.right, r.bottom};
  // The display target is set even when the open failed.
  Kw_SetDspInfo(target, sw_->Handle(), 0, &picture);
  if (handle == 0) return;
  KwFile_AddDspInfo(handle, target);
  // Every new file starts muted; OnPaneSelected unmutes the selected file when Mute is unchecked.
  KwFile_AudioMute(handle, 1);
  if (start) KwFile_PlayCtrl(handle, PS_Play, 0, 0);
}

void TFPlayFileDlg::OpenFileList(const QString& text, bool start) {
  // "a.ra2\n  \n b.ra2" yields two paths: blank lines are dropped and each line is trimmed.
  const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
  QStringList paths;
  for (QString l : lines) {
    l = l.trimmed();
    if (!l.isEmpty()) paths << l;
  }
  listed_.clear();
  mList_->clear();
  auto* group = new QActionGroup(mList_);
  for (int i = 0; i < paths.size(); ++i) {
    // Only existing files enter listed_ and the menu, and an action's data is its index in
    // listed_, not in paths.
    if (!QFileInfo(paths[i]).isFile()) continue;
    listed_ << paths[i];
    QAction* a = mList_->addAction(paths[i]);
    a->setCheckable(true);
    a->setData(static_cast<int>(listed_.size()) - 1);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, a] { PlayListed(a->data().toInt()); });
  }
  mList_->setEnabled(!listed_.isEmpty());
  // This tests paths, not listed_, so a list of missing files still replaces what the panes play.
  if (paths.isEmpty()) return;

  if (queueStyle_) {
    CloseAllPanes();
    sw_->SetSplitNum(1);
    ClosePane(SelectedPane() >= 1 ? SelectedPane() : 1);
    // Pane 1 plays the first path; later paths follow through QueueAdvance when a file ends.
    PlayInPane(1, paths.first(), start);
  } else {
    // At most kPanes files are used; with 5 files the split grows to 9, and it never shrinks here.
    const int n = std::min<int>(paths.size(), kPanes);
    const int wanted = PanesFor(n);
    if (wanted > sw_->SplitNum()) sw_->SetSplitNum(wanted);
    if (n == 1) {
      // A single file replaces the selected pane's file, or pane 1's when no pane is selected (0
      // clamps to 1).
      const int pane = std::clamp(SelectedPane(), 1, kPanes);
      ClosePane(pane);
      PlayInPane(pane, paths.first(), start);
    } else {
      CloseAllPanes();
      sw_->update();
      for (int k = 1; k <= n; ++k)
        if (QFileInfo(paths[k - 1]).isFile()) PlayInPane(k, paths[k - 1], start);
    }
  }
  // This gives the new handles the selected pane's callback and mute rules.
  OnPaneSelected();
}

void TFPlayFileDlg::PlayListed(int index) {
  // Menu picks play only in queue style, always in pane 1.
  if (!queueStyle_ || index < 0 || index >= listed_.size()) return;
  PlayInPane(1, listed_[index], true);
  sw_->SelectPane(1);
  OnPaneSelected();
}

void TFPlayFileDlg::QueueAdvance() {
  if (!queueStyle_) return;
  const Slot& s = slots_[0];
  if (!IsAttached(1) || s.path.isEmpty()) return;
  const int at = listed_.indexOf(s.path);
  // The queue stops after the last listed file, or when the playing path is not in the list.
  if (at < 0 || at + 1 >= listed_.size()) return;
  sw_->update();
  PlayInPane(1, listed_[at + 1], true);
  sw_->SelectPane(1);
  OnPaneSelected();
}

void TFPlayFileDlg::MovePicture(int from, int to) {
  if (from < 1 || from > kPanes || to < 1 || to > kPanes || from == to) return;
  TDspItem* src = sw_->Item(from);
  TDspItem* dst = sw_->Item(to);
  Slot& a = slots_[from - 1];
  Slot& b = slots_[to - 1];
  // The source must be attached; an attached target has its slot swapped, while an unattached one
  // receives the source slot.
  if (!IsAttached(from)) return;
  if (IsAttached(to)) {
    // Swapping exchanges handles, paths and fast speeds, so each file must then move its display
    // target to its new pane.
    std::swap(a, b);
    // The file now in the source slot draws into the source pane, and the other way round.
    if (a.handle) {
      KwFile_DelDspInfo(a.handle, dst->DspInfo());
      KwFile_AddDspInfo(a.handle, src->DspInfo());
    }
    if (b.handle) {
      KwFile_DelDspInfo(b.handle, src->DspInfo());
      KwFile_AddDspInfo(b.handle, dst->DspInfo());
    }
  } else {
    dst->SetPlayObject(to);
    // The target takes the whole slot and the source becomes empty.
    b = a;
    a = Slot{};
    TxDspInfo* target = dst->DspInfo();
    Kw_SetDspInfo(target, sw_->Handle(), 0, nullptr);
    if (b.handle) {
      KwFile_DelDspInfo(b.handle, src->DspInfo());
      KwFile_AddDspInfo(b.handle, target);
    }
    // With an empty play object, IsAttached(from) turns false.
    src->SetPlayObject(QVariant());
  }
  // The pane number is made relative to sw_->PageStart() before selecting.
  sw_->SelectPane(to - sw_->PageStart());
}

// ---------------------------------------------------------------- selection and progress

void TFPlayFileDlg::OnPaneSelected() {
  const int selected = SelectedPane();
  bool othersSilenced = false;
  for (int p = 1; p <= kPanes; ++p) {
    const Slot& s = slots_[p - 1];
    if (p == selected || s.handle == 0) continue;
    // Files in the other panes lose the progress callback and are muted.
    KwFile_SetCallBack(s.handle, nullptr, nullptr, nullptr, 0, 0);
    KwFile_AudioMute(s.handle, 1);
    othersSilenced = true;
  }
  // The bar stops showing the other files' progress (once, however many there are).
  if (othersSilenced) SetBarFromPlayer(0);
  if (const int h = SelectedHandle()) {
    UpdatePlayButton();
    // Only the selected file reports to messages_, so OnMessage sees only its progress.
    KwFile_SetCallBack(h, nullptr, nullptr, nullptr, 0, messages_->Handle());
    KwFile_AudioMute(h, chkMute_->isChecked() ? 1 : 0);
  }
  UpdateListChecks();
}

void TFPlayFileDlg::UpdateListChecks() {
  const Slot* s = SelectedSlot();
  // An action is matched by its text, which OpenFileList set to the path.
  for (QAction* a : mList_->actions()) a->setChecked(s && a->text() == s->path);
}

void TFPlayFileDlg::UpdatePlayButton() {
  const int state = KwFile_GetPlayState(SelectedHandle());
  // Play carries Pause, Pause or Stop carries Play, and any other state leaves the button
  // unchanged.
  if (state == PS_Play)
    CarryOnPlayButton(actPause_);
  else if (state == PS_Pause || state == PS_Stop)
    CarryOnPlayButton(actPlay_);
}

void TFPlayFileDlg::CarryOnPlayButton(QAction* action) {
  playCarries_ = action;
  btnPlay_->setText(action->text());
}

void TFPlayFileDlg::SetBarFromPlayer(int value) {
  // The flag makes OnBarChanged ignore this change instead of seeking.
  barFromPlayer_ = true;
  tb_->setValue(value);
  barFromPlayer_ = false;
}

void TFPlayFileDlg::OnMessage(unsigned msg, int wParam, int lParam) {
  if (msg == kProgressMessage) {
    if (wParam > 0 && tb_->maximum() != wParam) {
      // setMaximum can move the value and emit valueChanged, so the flag covers it too.
      barFromPlayer_ = true;
      tb_->setMaximum(wParam);
      barFromPlayer_ = false;
    }
    // Positions below 1 are ignored, and while the user drags, the bar keeps the user's position.
    if (lParam >= 1 && !dragging_) {
      lastPosition_ = lParam;
      SetBarFromPlayer(lParam);
    }
  } else if (msg == kEndMessage) {
    lastPosition_ = 0;
    SetBarFromPlayer(0);
    UpdatePlayButton();
    // At the end the bar and button are reset and, in queue style, the next listed file starts.
    QueueAdvance();
  }
}

void TFPlayFileDlg::OnBarChanged(int value) {
  if (barFromPlayer_) return;
  const int h = SelectedHandle();
  if (h == 0) return;
  const int t = tb_->maximum() / 100;
  // The tolerance is one percent of the maximum: with 5000, changes of 50 or less from the last
  // position are ignored. A maximum under 100 gives 0.
  if (std::abs(value - lastPosition_) <= t) return;
  if (tb_->isSliderDown()) {
    // The first move while the handle is held pauses the file once; dragging_ marks that it
    // already happened.
    if (!dragging_) KwFile_PlayCtrl(h, PS_Pause, 0, 0);
    dragging_ = true;
    return;
  }
  // A change without the mouse holding the bar (a click beside the handle, the keys):
  // the player jumps there at once.
  dragging_ = true;
  OnBarReleased();
}

void TFPlayFileDlg::OnBarReleased() {
  const int h = SelectedHandle();
  if (!dragging_ || h == 0) return;
  dragging_ = false;
  lastPosition_ = tb_->value();
  // The seek is sent unless the file is already in the drag state.
  if (KwFile_GetPlayState(h) != PS_DragPos) KwFile_PlayCtrl(h, PS_DragPos, 1, lastPosition_);
  UpdatePlayButton();
}

void TFPlayFileDlg::OnMuteToggled() {
  // OnPaneSelected re-applies the mute choice to the selected file.
  OnPaneSelected();
  WriteSetting(SettingsKey(), "Mute", chkMute_->isChecked());
}

// ---------------------------------------------------------------- transport

void TFPlayFileDlg::Play() {
  if (const int h = SelectedHandle()) {
    KwFile_PlayCtrl(h, PS_Play, 0, 0);
    UpdatePlayButton();
  }
}

void TFPlayFileDlg::Pause() {
  if (const int h = SelectedHandle()) {
    KwFile_PlayCtrl(h, PS_Pause, 0, 0);
    UpdatePlayButton();
  }
}

void TFPlayFileDlg::Stop() {
  if (const int h = SelectedHandle()) {
    KwFile_PlayCtrl(h, PS_Stop, 0, 0);
    UpdatePlayButton();
  }
}

void TFPlayFileDlg::FastForward() {
  Slot* s = SelectedSlot();
  if (!s || s->handle == 0) return;
  // Changing direction resets the other speed, so the first forward press after going backward
  // plays at 2.
  s->fastBackward = 0;
  s->fastForward = NextFastSpeed(s->fastForward);
  KwFile_PlayCtrl(s->handle, PS_FastForward, s->fastForward, 0);
}

void TFPlayFileDlg::FastBackward() {
  Slot* s = SelectedSlot();
  if (!s || s->handle == 0) return;
  s->fastForward = 0;
  // The mirror of FastForward: each press doubles the backward speed from 2 up to 32, then starts
  // again at 2.
  s->fastBackward = NextFastSpeed(s->fastBackward);
  KwFile_PlayCtrl(s->handle, PS_FastBackward, s->fastBackward, 0);
}

void TFPlayFileDlg::StepForward() {
  if (const int h = SelectedHandle()) KwFile_PlayCtrl(h, PS_StepForward, 0, 0);
}

void TFPlayFileDlg::StepBackward() {
  if (const int h = SelectedHandle()) KwFile_PlayCtrl(h, PS_StepBackward, 0, 0);
}

// ---------------------------------------------------------------- window

void TFPlayFileDlg::closeEvent(QCloseEvent* event) {
  // Both close and done release the files; a second call finds the slots empty and does nothing.
  CloseAllPanes();
  QDialog::closeEvent(event);
}

void TFPlayFileDlg::done(int result) {
  CloseAllPanes();
  QDialog::done(result);
}

void TFPlayFileDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Any URL list is accepted here, and dropEvent filters it.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFPlayFileDlg::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile() && url.toLocalFile().endsWith(".ra2", Qt::CaseInsensitive))
      files << url.toLocalFile();
  OpenFileList(files.join('\n'), true);
  event->acceptProposedAction();
}

}  // namespace kw::ui
