#pragma once
// The PTZ command numbers (TPTZCmd, 0..48) and where a definition file keeps the
// command string of each: first the command's own name in section "CmdCode", then,
// for most commands, a key of its own that replaces that value.
#include <array>
#include <optional>
#include <string_view>

namespace kw::ptz {

struct PtzCommandKey {
  std::string_view name;     // "PTZ_Up": also its key in section "CmdCode"
  std::string_view section;  // empty: the own name is the only key
  std::string_view key;
};

inline constexpr int kPtzCommandCount = 49;

// Indexed by command number.
inline constexpr std::array<PtzCommandKey, kPtzCommandCount> kPtzCommandKeys = {{
    {"PTZ_None", "", ""},
    {"PTZ_Up", "CtrlCode", "Up_Start"},
    {"PTZ_Up_Stop", "CtrlCode", "Up_Stop"},
    {"PTZ_Down", "CtrlCode", "Down_Start"},
    {"PTZ_Down_Stop", "CtrlCode", "Down_Stop"},
    {"PTZ_Left", "CtrlCode", "Left_Start"},
    {"PTZ_Left_Stop", "CtrlCode", "Left_Stop"},
    {"PTZ_Right", "CtrlCode", "Right_Start"},
    {"PTZ_Right_Stop", "CtrlCode", "Right_Stop"},
    {"PTZ_LeftUp", "CtrlCode", "leftup_start"},
    {"PTZ_LeftUp_Stop", "CtrlCode", "leftup_stop"},
    {"PTZ_RightUp", "CtrlCode", "rightup_start"},
    {"PTZ_RightUp_Stop", "CtrlCode", "rightup_stop"},
    {"PTZ_LeftDown", "CtrlCode", "leftdown_start"},
    {"PTZ_LeftDown_Stop", "CtrlCode", "leftdown_stop"},
    {"PTZ_RightDown", "CtrlCode", "rightdown_start"},
    {"PTZ_RightDown_Stop", "CtrlCode", "rightdown_stop"},
    {"PTZ_IrisIn", "CtrlCode", "ADEC_Start"},
    {"PTZ_IrisInStop", "CtrlCode", "ADEC_Stop"},
    {"PTZ_IrisOut", "CtrlCode", "AADD_Start"},
    {"PTZ_IrisOutStop", "CtrlCode", "AADD_Stop"},
    {"PTZ_ZoomIn", "CtrlCode", "DDEC_Start"},
    {"PTZ_ZoomInStop", "CtrlCode", "DDEC_Stop"},
    {"PTZ_ZoomOut", "CtrlCode", "DADD_Start"},
    {"PTZ_ZoomOutStop", "CtrlCode", "DADD_Stop"},
    {"PTZ_FocusIn", "CtrlCode", "FDEC_Start"},
    {"PTZ_FocusInStop", "CtrlCode", "FDEC_Stop"},
    {"PTZ_FocusOut", "CtrlCode", "FADD_Start"},
    {"PTZ_FocusOutStop", "CtrlCode", "FADD_Stop"},
    {"PTZ_LightOn", "CtrlCode", "Light_Start"},
    {"PTZ_LightOff", "CtrlCode", "Light_Stop"},
    {"PTZ_RainBrushOn", "CtrlCode", "Rain_Start"},
    {"PTZ_RainBrushOff", "CtrlCode", "Rain_Stop"},
    {"PTZ_AutoOn", "CtrlCode", "Rotation_Start"},
    {"PTZ_AutoOff", "CtrlCode", "Rotation_Stop"},
    {"PTZ_TrackOn", "CtrlCode", "Track_Start"},
    {"PTZ_TrackOff", "CtrlCode", "Track_Stop"},
    {"PTZ_IOOn", "CtrlCode", "IO_Start"},
    {"PTZ_IOOff", "CtrlCode", "IO_Stop"},
    {"PTZ_ClearPoint", "CmdCode", "ClearPoint"},
    {"PTZ_SetPoint", "CmdCode", "SetPoint"},
    {"PTZ_GotoPoint", "CmdCode", "GotoPoint"},
    {"PTZ_SetPointRotation", "CmdCode", "SetPointRotation"},
    {"PTZ_SetPoint_Left", "CmdCode", "SetPoint_Left"},
    {"PTZ_GotoPoint_Left", "CmdCode", "GotoPoint_Left"},
    {"PTZ_SetPoint_Right", "CmdCode", "SetPoint_Right"},
    {"PTZ_GotoPoint_Right", "CmdCode", "GotoPoint_Right"},
    {"PTZ_DayNightMode", "", ""},
    {"PTZ_Max", "", ""},
}};

// The command number of a name, matched without regard to case and with or without the
// "PTZ_" prefix ("PTZ_Up", "up", "zoomin"); nothing for an unknown name.
std::optional<int> PtzCommandByName(std::string_view name);

}  // namespace kw::ptz
