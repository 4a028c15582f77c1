#pragma once
// The table of live play objects behind the KwNet_ handles. The C layer adds an object
// at KwNet_Init and removes it at KwNet_Free; a play object looks its own handle up to
// report it to the application.
#include "platform/handle_table.h"
#include "play/iplay.h"

namespace kw {

HandleTable<TPlay>& PlayHandles();

}  // namespace kw
