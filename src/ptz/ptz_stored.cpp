// The two PTZ head protocols every copy of the library carries: Pelco P and Pelco D,
// as definition files in the PTZ command language (ptz_language.h).
#include "ptz/ptz_stored.h"

#include <array>

namespace kw::ptz {
namespace {

// Every Pelco P command ends with "=7", the exclusive-or of the seven bytes before it; "&500" adds
// no byte, and "^" becomes the head's text from [Address]. Example: Up_Start at address text 01
// and speed 20 gives A0 01 00 08 20 20 AF 06, since A0^01^00^08^20^20^AF = 06. The rotation
// commands are two messages split by "|", each with its own check byte, sent 50 ms apart because
// of "#50". Track_Start and Track_Stop are empty and give no bytes.
constexpr std::string_view kPelcoP = R"ini(; PTZ head protocol: PELOC-P
[PTZNAME]
ptzname=PELOC-P

[Address]
Address01=01
Address02=02
Address03=03
Address04=04
Address05=05
Address06=06
Address07=07
Address08=08
Address09=09
Address10=0A
Address11=0B
Address12=0C
Address13=0D
Address14=0E
Address15=0F
Address16=10

[Ctrlcode]
Up_Start=&500,A0,^,00,08,H(0-3F),V(0-3F),AF,=7
Up_Stop=&500,A0,^,00,00,00,00,AF,=7
Down_Start=&500,A0,^,00,10,H(0-3F),V(0-3F),AF,=7
Down_Stop=&500,A0,^,00,00,00,00,AF,=7
Left_Start=&500,A0,^,00,04,H(0-3F),V(0-3F),AF,=7
Left_Stop=&500,A0,^,00,00,00,00,AF,=7
Right_Start=&500,A0,^,00,02,H(0-3F),V(0-3F),AF,=7
Right_Stop=&500,A0,^,00,00,00,00,AF,=7
leftup_start=&500,A0,^,00,0C,H(0-3F),V(0-3F),AF,=7
leftup_stop=&500,A0,^,00,00,00,00,AF,=7
rightup_start=&500,A0,^,00,0A,H(0-3F),V(0-3F),AF,=7
rightup_stop=&500,A0,^,00,00,00,00,AF,=7
leftdown_start=&500,A0,^,00,14,H(0-3F),V(0-3F),AF,=7
leftdown_stop=&500,A0,^,00,00,00,00,AF,=7
rightdown_start=&500,A0,^,00,12,H(0-3F),V(0-3F),AF,=7
rightdown_stop=&500,A0,^,00,00,00,00,AF,=7
ADEC_Start=A0,^,08,00,00,00,AF,=7
ADEC_Stop=A0,^,00,00,00,00,AF,=7
AADD_Start=A0,^,04,00,00,00,AF,=7
AADD_Stop=A0,^,00,00,00,00,AF,=7
DDEC_Start=A0,^,00,20,00,00,AF,=7
DDEC_Stop=A0,^,00,00,00,00,AF,=7
DADD_Start=A0,^,00,40,00,00,AF,=7
DADD_Stop=A0,^,00,00,00,00,AF,=7
FDEC_Start=A0,^,02,00,00,00,AF,=7
FDEC_Stop=A0,^,00,00,00,00,AF,=7
FADD_Start=A0,^,01,00,00,00,AF,=7
FADD_Stop=A0,^,00,00,00,00,AF,=7
Light_Start=A0,^,00,09,00,01,AF,=7
Light_Stop=A0,^,00,0B,00,01,AF,=7
Rain_Start=A0,^,00,09,00,02,AF,=7
Rain_Stop=A0,^,00,0B,00,02,AF,=7
IO_Start=A0,^,00,09,00,03,AF,=7
IO_Stop=A0,^,00,0B,00,03,AF,=7
Rotation_Start=#50,A0,^,20,00,H(0-3F),V(0-3F),AF,=7,|,A0,^,00,07,00,63,AF,=7
Rotation_Stop=#50,A0,^,00,00,00,00,AF,=7,|,A0,^,00,07,00,60,AF,=7
Track_Start=
Track_Stop=

[CmdCode]
SetPoint=A0,^,00,03,00,!,AF,=7
GotoPoint=A0,^,00,07,00,!,AF,=7
SetPoint_Left=A0,^,00,03,00,5C,AF,=7
GotoPoint_Left=A0,^,00,07,00,5C,AF,=7
SetPoint_Right=A0,^,00,03,00,5D,AF,=7
GotoPoint_Right=A0,^,00,07,00,5D,AF,=7

[HSeepSlid]
1=06
2=0C
3=12
4=18
5=1E
6=24
7=2A
8=30
9=36
10=3F

[VSeepSlid]
1=06
2=0C
3=12
4=18
5=1E
6=24
7=2A
8=30
9=36
10=3F

[Comm]
StopBit=1
DataBit=8
Parity=0
Baud=9600
)ini";

// Pelco D commands end with "+5", the sum mod 256 of the five bytes after FF; "%100" adds no byte.
// Example: Up_Start at address text 01 and speed 20 gives FF 01 00 08 20 20 49, since
// 01+00+08+20+20 = 49 hex. Its rotation halves are sent 100 ms apart ("#100"), and its [Comm] baud
// is 2400 where Pelco P has 9600. Both texts list ten levels in [HSeepSlid] and [VSeepSlid], from
// 06 up to 3F, the top of the H and V range the commands note.
constexpr std::string_view kPelcoD = R"ini(; PTZ head protocol: PELOC-D
[PTZNAME]
ptzname=PELOC-D

[Address]
Address01=01
Address02=02
Address03=03
Address04=04
Address05=05
Address06=06
Address07=07
Address08=08
Address09=09
Address10=0A
Address11=0B
Address12=0C
Address13=0D
Address14=0E
Address15=0F
Address16=10

[Ctrlcode]
Up_Start=&500,%100,FF,^,00,08,H(0-3F),V(0-3F),+5
Up_Stop=&500,%100,FF,^,00,00,00,00,+5
Down_Start=&500,%100,FF,^,00,10,H(0-3F),V(0-3F),+5
Down_Stop=&500,%100,FF,^,00,00,00,00,+5
Left_Start=&500,%100,FF,^,00,04,H(0-3F),V(0-3F),+5
Left_Stop=&500,%100,FF,^,00,00,00,00,+5
Right_Start=&500,%100,FF,^,00,02,H(0-3F),V(0-3F),+5
Right_Stop=&500,%100,FF,^,00,00,00,00,+5
leftup_start=&500,%100,FF,^,00,0C,H(0-3F),V(0-3F),+5
leftup_stop=&500,%100,FF,^,00,00,00,00,+5
rightup_start=&500,%100,FF,^,00,0A,H(0-3F),V(0-3F),+5
rightup_stop=&500,%100,FF,^,00,00,00,00,+5
leftdown_start=&500,%100,FF,^,00,14,H(0-3F),V(0-3F),+5
leftdown_stop=&500,%100,FF,^,00,00,00,00,+5
rightdown_start=&500,%100,FF,^,00,12,H(0-3F),V(0-3F),+5
rightdown_stop=&500,%100,FF,^,00,00,00,00,+5
ADEC_Start=%100,FF,^,04,00,00,00,+5
ADEC_Stop=%100,FF,^,00,00,00,00,+5
AADD_Start=%100,FF,^,02,00,00,00,+5
AADD_Stop=%100,FF,^,00,00,00,00,+5
DDEC_Start=%100,FF,^,00,20,00,00,+5
DDEC_Stop=%100,FF,^,00,00,00,00,+5
DADD_Start=%100,FF,^,00,40,00,00,+5
DADD_Stop=%100,FF,^,00,00,00,00,+5
FDEC_Start=%100,FF,^,01,00,00,00,+5
FDEC_Stop=%100,FF,^,00,00,00,00,+5
FADD_Start=%100,FF,^,00,80,00,00,+5
FADD_Stop=%100,FF,^,00,00,00,00,+5
Light_Start=%100,FF,^,00,09,00,01,+5
Light_Stop=%100,FF,^,00,0B,00,01,+5
Rain_Start=%100,FF,^,00,09,00,02,+5
Rain_Stop=%100,FF,^,00,0B,00,02,+5
IO_Start=%100,FF,^,00,09,00,03,+5
IO_Stop=%100,FF,^,00,0B,00,03,+5
Rotation_Start=#100,%100,FF,^,90,00,H(0-3F),V(0-3F),+5,|,FF,^,00,07,00,63,+5
Rotation_Stop=#100,%100,FF,^,10,00,00,00,+5,|,FF,^,00,07,00,60,+5
Track_Start=
Track_Stop=

[CmdCode]
SetPoint=%100,FF,^,00,03,00,!,+5
GotoPoint=%100,FF,^,00,07,00,!,+5
SetPoint_Left=%100,FF,^,00,03,00,5C,+5
GotoPoint_Left=%100,FF,^,00,07,00,5C,+5
SetPoint_Right=%100,FF,^,00,03,00,5D,+5
GotoPoint_Right=%100,FF,^,00,07,00,5D,+5

[HSeepSlid]
1=06
2=0C
3=12
4=18
5=1E
6=24
7=2A
8=30
9=36
10=3F

[VSeepSlid]
1=06
2=0C
3=12
4=18
5=1E
6=24
7=2A
8=30
9=36
10=3F

[Comm]
StopBit=1
DataBit=8
Parity=0
Baud=2400
)ini";

// The array order is the protocol index, so moving an entry changes which protocol a stored index
// selects.
constexpr std::array<StoredProtocol, 2> kStored = {{
    {"PELCO-P", kPelcoP},
    {"PELCO-D", kPelcoD},
}};

}  // namespace

// The span views a constexpr array of views into string literals, so it and every name and text
// stay valid for the whole program.
std::span<const StoredProtocol> StoredProtocols() {
  return kStored;
}

}  // namespace kw::ptz
