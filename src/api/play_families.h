#pragma once
// Creates play objects by device type: the table of device families.
//
// Device families are listed in the creator table of play_families.cpp. Tests replace
// the table with their own creator to exercise the C interface with a test double.
#include <functional>
#include <memory>

#include "play/iplay.h"

namespace kw::api {

using PlayCreator = std::function<std::shared_ptr<TPlay>(int devType, int decodeThread)>;

// The play object for devType, or null when no family serves that type.
std::shared_ptr<TPlay> CreatePlay(int devType, int decodeThread);

// Replaces the family table (an empty function restores it). For tests.
void SetPlayCreatorOverride(PlayCreator creator);

}  // namespace kw::api
