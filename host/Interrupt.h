// Ctrl-C and SIGTERM end the playback in order: the feed stops, the stream
// is stopped and closed, and the summary is printed.
#pragma once

void InstallInterruptHandler();
bool Interrupted();
