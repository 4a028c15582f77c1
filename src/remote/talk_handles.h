#pragma once
// The table of live talk objects behind the KwNet_ talk handles: KwNet_InitTalk adds
// one, KwNet_FreeTalk removes it.
#include "platform/handle_table.h"
#include "remote/talk.h"

namespace kw::remote {

HandleTable<TTalk>& TalkHandles();

}  // namespace kw::remote
