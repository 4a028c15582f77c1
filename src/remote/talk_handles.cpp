/*
 * Created on the first call and shared by every caller until exit.
 */
#include "remote/talk_handles.h"

namespace kw::remote {

HandleTable<TTalk>& TalkHandles() {
  static HandleTable<TTalk> table;
  return table;
}

}  // namespace kw::remote
