#include "display/SnapshotFromFile.h"

#include <cstring>

#include "VEDAVizozu.h"

namespace ry {

int32_t SnapshotFromFile(const SnapshotRequest *request) {
    if (request == nullptr) {
        return -1;
    }
    // A path that fills its field without an end would be read past it.
    if (std::memchr(request->sourcePath, '\0', sizeof request->sourcePath) == nullptr ||
        std::memchr(request->imagePath, '\0', sizeof request->imagePath) == nullptr) {
        return -1;
    }
    // The player takes the three words in the order 2052, 2056, 2048.
    if (request->videoCoder == RY_CODER_H265) {
        return RY_SnapshotFromFile2(request->sourcePath, RY_CODER_H265, request->imagePath,
                                    request->word2052, request->word2056, request->word2048);
    }
    return RY_SnapshotFromFile(request->sourcePath, request->imagePath, request->word2052,
                               request->word2056, request->word2048);
}

}  // namespace ry
