// The name and meaning of a status an export answered, for the tool's
// error lines. Built from the names of RYDisplay.h, whose comments are the
// full documentation.
#pragma once

#include <cstdint>
#include <string>

// "RY_E_NO_DISPLAY (-11): no reachable X display, or no such window";
// "status N" for a value the header does not name.
std::string StatusText(int32_t status);
