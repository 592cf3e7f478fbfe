#include "display/SnapshotFromFile.h"

#include <cstring>

#include "VEDAVizozu.h"

namespace ry {
namespace {

// The player reads a path up to its zero: one that fills its field without
// one would be read past the request.
bool endsInField(const char (&path)[RY_SNAPSHOT_PATH_BYTES]) {
    return std::memchr(path, 0, sizeof path) != nullptr;
}

}  // namespace

int32_t SnapshotFromFile(const SnapshotRequest *request) {
    if (request == nullptr || !endsInField(request->sourcePath) ||
        !endsInField(request->imagePath)) {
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
