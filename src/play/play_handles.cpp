#include "play/play_handles.h"

namespace kw {

HandleTable<TPlay>& PlayHandles() {
  static HandleTable<TPlay> table;
  return table;
}

}  // namespace kw
