// ryplay --talk-to: the talk capture (RyOpenTalk) sent to a camera's audio
// backchannel over RTSP, in the G.711 coding the camera asks for.
#pragma once

#include "Options.h"

// Returns the tool's exit status; its lines go to stderr.
int RunTalkTo(const Options &options);
