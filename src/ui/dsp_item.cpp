/*
 * Holds one pane's caption, host object and 16 state flags. Every setter asks the owning window to
 * repaint through ItemChanged.
 */
#include "ui/dsp_item.h"

#include "ui/split_window.h"

namespace kw::ui {

TDspItem::TDspItem(TSplitWindowEx* window, int index)
    : window_(window), index_(index), caption_(QString::number(index)) {}

void TDspItem::SetCaption(const QString& caption) {
  caption_ = caption;
  window_->ItemChanged();
}

void TDspItem::SetPlayObject(const QVariant& object) {
  playObject_ = object;
  if (!playObject_.isValid()) states_ = 0;
  window_->ItemChanged();
}

bool TDspItem::State(int flag) const {
  // Flag n is stored as bit n-1, so flag 3 is the value 4.
  return flag >= 1 && flag <= kStateFlags && (states_ & (1u << (flag - 1))) != 0;
}

void TDspItem::SetState(int flag, bool on) {
  if (flag < 1 || flag > kStateFlags) return;
  const unsigned bit = 1u << (flag - 1);
  states_ = on ? states_ | bit : states_ & ~bit;
  window_->ItemChanged();
}

}  // namespace kw::ui
