/*
 * Keeps the zoom window's display target registered with the play handle exactly while the window
 * is shown. addedTo_ records where the target went, so removal reaches that handle even if
 * SetPlayHandle changed it meanwhile.
 */
#include "ui/electron_zoom.h"

namespace kw::ui {

TFElectronZoom::TFElectronZoom(QWidget* parent) : PictureWidget(parent) {
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setObjectName("TFElectronZoom");
  setWindowTitle("Video Zoom In");
  setFixedSize(400, 300);
  dsp_.DspHandle = Handle();
  dsp_.DspRect = {0, 0, 400, 300};
}

TFElectronZoom::~TFElectronZoom() {
  RemoveTarget();
}

void TFElectronZoom::showEvent(QShowEvent* event) {
  PictureWidget::showEvent(event);
  // Removing first stops a second show from registering the target twice; the window handle is
  // taken again on each show.
  RemoveTarget();
  dsp_.DspHandle = Handle();
  if (playHandle_ != 0 && KwNet_AddDspInfo(playHandle_, &dsp_)) addedTo_ = playHandle_;
}

void TFElectronZoom::hideEvent(QHideEvent* event) {
  RemoveTarget();
  PictureWidget::hideEvent(event);
}

void TFElectronZoom::RemoveTarget() {
  if (addedTo_ == 0) return;
  KwNet_DelDspInfo(addedTo_, &dsp_);
  addedTo_ = 0;
}

}  // namespace kw::ui
