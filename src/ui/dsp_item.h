#pragma once
// TDspItem: one pane of the split window. The window owns 64 of them, numbered 1..64 for
// its whole life; each carries the display target (TxDspInfo) that a host hands to a play
// object or file player, so the picture of that object is drawn into the pane.
//
// Threads: the renderer keeps the address of DspInfo() and reads it from its own threads;
// only the user-interface thread changes it, and the record never moves.
// Ownership: the split window owns its items; the play object is the host's and opaque
// here (a play handle, a file dialog's slot, ...).
#include <QImage>
#include <QString>
#include <QVariant>

#include "kwsdk/kwsdk.h"
#include "ui/split_layout.h"

namespace kw::ui {

class TSplitWindowEx;

class TDspItem {
 public:
  static constexpr int kStateFlags = 16;

  TDspItem(TSplitWindowEx* window, int index);
  TDspItem(const TDspItem&) = delete;
  TDspItem& operator=(const TDspItem&) = delete;

  TSplitWindowEx* Window() const { return window_; }
  int Index() const { return index_; }
  // The position on the page the pane was last laid out for (0: never on a page).
  int Position() const { return position_; }

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  // The host's object whose picture the pane shows; an invalid QVariant is none.
  // Attaching none clears the 16 state flags; the window repaints either way.
  const QVariant& PlayObject() const { return playObject_; }
  bool HasPlayObject() const { return playObject_.isValid(); }
  void SetPlayObject(const QVariant& object);

  // State flags 1..16 (others read false and are not stored). Flag 1 on hides the centred
  // text; each flag chooses the enabled or disabled status icon of its number.
  bool State(int flag) const;
  void SetState(int flag, bool on);

  PaneBox PaneRect() const { return pane_; }
  PaneBox TitleRect() const { return title_; }
  PaneBox PictureRect() const { return picture_; }

  // The display target; its address stays the same as long as the window lives.
  TxDspInfo* DspInfo() { return &dsp_; }
  const TxDspInfo& Dsp() const { return dsp_; }

 private:
  friend class TSplitWindowEx;

  TSplitWindowEx* window_;
  int index_;
  int position_ = 0;
  QString caption_;
  QVariant playObject_;
  unsigned states_ = 0;
  PaneBox pane_;
  PaneBox title_;
  PaneBox picture_;
  TxDspInfo dsp_{};
  // After the host asked to blank the pane: its picture as it was then. The pane shows the
  // brush until a different picture arrives there.
  QImage blankedPicture_;
};

}  // namespace kw::ui
