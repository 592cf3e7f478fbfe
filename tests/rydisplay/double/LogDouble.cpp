// The log double: libLogUtility.so for the unit tests. Records each call in
// the player double, with one 32-bit integer per "%d" of the format.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "LogUtility.h"
#include "PlayerDouble.h"

namespace playerdouble {
void recordLog(LogCall call);
}

extern "C" int32_t Tn_Write_Log(int32_t level, const char *function, const char *format, ...) {
    playerdouble::LogCall call;
    call.level = level;
    call.function = function != nullptr ? function : "";
    call.format = format != nullptr ? format : "";

    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, call.format.c_str(), copy);
    va_end(copy);
    call.text = buffer;
    for (const char *p = std::strstr(call.format.c_str(), "%d"); p != nullptr;
         p = std::strstr(p + 2, "%d")) {
        call.ints.push_back(va_arg(args, int32_t));
    }
    va_end(args);

    const auto length = static_cast<int32_t>(call.text.size());
    playerdouble::recordLog(std::move(call));
    return length;
}
