#pragma once
// TFElectronZoom: the electronic zoom window. It shows a part of a live picture enlarged:
// its display target names its own window and a rectangle the caller chooses, usually
// larger than the window, so that only the chosen part of the picture falls into the
// 400 x 300 client area. Showing the window adds the target to the play object, closing
// it removes the target again.
//
// Threads: user-interface thread. Ownership: the play object is the caller's; the display
// target is the window's and stays registered only while the window is shown.
#include "kwsdk/kwsdk.h"
#include "ui/picture_widget.h"

namespace kw::ui {

class TFElectronZoom : public PictureWidget {
  Q_OBJECT
 public:
  explicit TFElectronZoom(QWidget* parent = nullptr);
  ~TFElectronZoom() override;

  // The play handle (KwNet_) whose picture is shown; set before showing.
  int PlayHandle() const { return playHandle_; }
  void SetPlayHandle(int handle) { playHandle_ = handle; }
  // The display target: channel and rectangle are the caller's to fill before showing;
  // the window handle is always this window's.
  TxDspInfo* DspInfo() { return &dsp_; }
  bool Showing() const { return addedTo_ != 0; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void RemoveTarget();

  int playHandle_ = 0;
  int addedTo_ = 0;  // the play handle the target is registered with, or 0
  TxDspInfo dsp_{};
};

}  // namespace kw::ui
