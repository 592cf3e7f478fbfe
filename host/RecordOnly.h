// --record-only: the stream fed to a record object (RyCreateRecordObject,
// RyInputRecordData, RyCloseRecordObject) instead of a display.
#pragma once

#include "Options.h"
#include "StreamReader.h"

// Returns ryplay's exit status.
int RunRecordOnly(const Options &options, StreamReader &reader);
