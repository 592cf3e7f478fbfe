// ryplay --talk: records the microphone through RyOpenTalk and the codec
// callback for a number of seconds, decodes the blocks with libavcodec and
// writes them to a WAV file with libavformat.
#pragma once

#include "Options.h"

// Returns the tool's exit status; its lines go to stderr.
int RunTalk(const Options &options);
