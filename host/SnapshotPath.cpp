/*
 * Judges from the name and the file system whether an image could be stored at a path, and returns
 * the first obstacle as a short phrase. It creates nothing, and an existing file of that name is
 * no obstacle.
 */
#include "SnapshotPath.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

std::string SnapshotPathProblem(const std::string &path) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    std::string extension = file.extension().string();
    // SHOT.PNG passes as well; the unsigned char parameter keeps tolower defined for bytes above
    // 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg" && extension != ".bmp")
        return "the name must end in .png, .jpg, .jpeg or .bmp";
    std::error_code error;
    if (fs::is_directory(file, error))
        return "it is a folder";
    // A bare name such as a.png has no parent, so the current folder is checked.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error))
        return "no folder " + folder.string();
    // The image is written next to it first and renamed over it.
    if (access(folder.c_str(), W_OK) != 0)
        return "the folder " + folder.string() + " is not writable";
    return {};
}
