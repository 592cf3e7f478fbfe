// The name and meaning of a status an export answered, for the tool's
// error lines, from RY_STATUS_TABLE of RYDisplay.h.
#pragma once

#include <cstdint>
#include <string>

// "RY_E_NO_DISPLAY (-11): no reachable X display, or no such window";
// "status N" for a value the header does not name.
std::string StatusText(int32_t status);

// "status 0" for success, else StatusText: for lines that report a result
// whichever it was.
std::string ResultText(int32_t status);
