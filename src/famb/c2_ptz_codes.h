#pragma once
// PTZ on family B: command 6 on the command connection, the action code in the
// sub-code, 5 and 794 in the two argument words. No preset number, speed or address
// travels with it. Commands without a code (the diagonal moves, the left/right preset
// variants, day/night, PTZ_None) send nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "kwsdk/kwsdk.h"

namespace kw::famb {

inline constexpr uint16_t kPtzArg1 = 5;
inline constexpr uint16_t kPtzArg2 = 794;

inline constexpr std::array<std::pair<TPTZCmd, uint16_t>, 33> kPtzActions = {{
    {PTZ_Up, 2},         {PTZ_Up_Stop, 16},     {PTZ_Down, 3},         {PTZ_Down_Stop, 17},
    {PTZ_Left, 0},       {PTZ_Left_Stop, 14},   {PTZ_Right, 1},        {PTZ_Right_Stop, 15},
    {PTZ_IrisIn, 5},     {PTZ_IrisInStop, 19},  {PTZ_IrisOut, 4},      {PTZ_IrisOutStop, 18},
    {PTZ_ZoomIn, 9},     {PTZ_ZoomInStop, 23},  {PTZ_ZoomOut, 8},      {PTZ_ZoomOutStop, 22},
    {PTZ_FocusIn, 7},    {PTZ_FocusInStop, 21}, {PTZ_FocusOut, 6},     {PTZ_FocusOutStop, 20},
    {PTZ_LightOn, 24},   {PTZ_LightOff, 25},    {PTZ_RainBrushOn, 26}, {PTZ_RainBrushOff, 27},
    {PTZ_AutoOn, 12},    {PTZ_AutoOff, 32},     {PTZ_TrackOn, 28},     {PTZ_TrackOff, 29},
    {PTZ_IOOn, 30},      {PTZ_IOOff, 31},       {PTZ_ClearPoint, 33},  {PTZ_SetPoint, 11},
    {PTZ_GotoPoint, 10},
}};

// The action code of a PTZ command number; nothing for commands this family lacks.
constexpr std::optional<uint16_t> PtzAction(int cmd) {
  for (const auto& [c, code] : kPtzActions)
    if (static_cast<int>(c) == cmd) return code;
  return std::nullopt;
}

static_assert(PtzAction(PTZ_Up).value() + 14 == PtzAction(PTZ_Up_Stop).value());
static_assert(PtzAction(PTZ_FocusOut).value() + 14 == PtzAction(PTZ_FocusOutStop).value());
static_assert(!PtzAction(PTZ_LeftUp).has_value() && !PtzAction(PTZ_DayNightMode).has_value());

}  // namespace kw::famb
