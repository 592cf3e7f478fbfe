#include "StatusText.h"

#include "RYDisplay.h"

namespace {

struct StatusEntry {
    int32_t value;
    const char *name;
    const char *meaning;
};

#define RY_STATUS_ENTRY(name, value, meaning) {value, #name, meaning},

constexpr StatusEntry kStatuses[] = {RY_STATUS_TABLE(RY_STATUS_ENTRY)};

#undef RY_STATUS_ENTRY

}  // namespace

std::string StatusText(int32_t status) {
    for (const StatusEntry &entry : kStatuses) {
        if (entry.value == status) {
            return std::string(entry.name) + " (" + std::to_string(status) + "): " + entry.meaning;
        }
    }
    return "status " + std::to_string(status);
}

std::string ResultText(int32_t status) { return status == RY_OK ? "status 0" : StatusText(status); }
