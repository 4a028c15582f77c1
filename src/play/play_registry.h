#pragma once
// Creates play objects by device type and keeps them in the play handle table.
//
// Device families are listed in the creator table of play_registry.cpp. Tests replace
// the table with their own creator to exercise the C interface with a test double.
#include <functional>
#include <memory>

#include "platform/handle_table.h"
#include "play/iplay.h"

namespace kw {

using PlayCreator = std::function<std::shared_ptr<TPlay>(int devType, int decodeThread)>;

// The play object for devType, or null when no family serves that type.
std::shared_ptr<TPlay> CreatePlay(int devType, int decodeThread);

// Replaces the family table (an empty function restores it). For tests.
void SetPlayCreatorOverride(PlayCreator creator);

HandleTable<TPlay>& PlayHandles();

}  // namespace kw
