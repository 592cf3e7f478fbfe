#include "ProcessFigures.h"

#include <dirent.h>

#include <fstream>
#include <string>

namespace soak {
namespace {

int64_t statusField(const std::string &name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() &&
            line[name.size()] == ':') {
            return std::stoll(line.substr(name.size() + 1));
        }
    }
    return -1;
}

int64_t countDescriptors() {
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    int64_t count = 0;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count - 1;  // the directory's own descriptor
}

}  // namespace

ProcessFigures readProcessFigures() {
    return ProcessFigures{statusField("VmRSS"), countDescriptors(), statusField("Threads")};
}

}  // namespace soak
