/*
 * Judges whether an output file could be written at a path, without creating or opening anything.
 * OutputPathProblem tests the extension first, then the file system, and the first test that fails
 * supplies the reason. One table holds both the extensions compared and the wording shown to the
 * user, so a new extension has to be added to both columns.
 */
#include "OutputPath.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>

#include "Platform.h"

namespace {

struct KindExtensions {
    OutputKind kind;
    std::initializer_list<const char *> extensions;
    const char *named;  // for the reason
};

const KindExtensions kExtensions[] = {
    {OutputKind::Image, {".png", ".jpg", ".jpeg", ".bmp"}, ".png, .jpg, .jpeg or .bmp"},
    {OutputKind::Record, {".ts", ".mkv", ".mp4"}, ".ts, .mkv or .mp4"},
    {OutputKind::Wav, {".wav"}, ".wav"},
};

// The search result is dereferenced unchecked, so each OutputKind needs a row in kExtensions.
const KindExtensions &ExtensionsOf(OutputKind kind) {
    return *std::find_if(std::begin(kExtensions), std::end(kExtensions),
                         [kind](const KindExtensions &entry) { return entry.kind == kind; });
}

}  // namespace

bool OutputExtensionKnown(const std::string &path, OutputKind kind) {
    std::string extension = std::filesystem::path(path).extension().string();
    // "Shot.PNG" becomes ".png" here; the table's entries must therefore be lower case.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const KindExtensions &known = ExtensionsOf(kind);
    return std::find(known.extensions.begin(), known.extensions.end(), extension) !=
           known.extensions.end();
}

std::string OutputPathProblem(const std::string &path, OutputKind kind) {
    namespace fs = std::filesystem;
    if (!OutputExtensionKnown(path, kind))
        return std::string("the name must end in ") + ExtensionsOf(kind).named;
    const fs::path file(path);
    // With an error_code, is_directory answers false on failure instead of throwing.
    std::error_code error;
    if (fs::is_directory(file, error))
        return "it is a folder";
    // A bare name such as "out.png" has no parent path, so the current folder is checked.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error))
        return "no folder " + folder.string();
    // Images are written next to the path first and renamed over it; the
    // others are created in the folder.
    if (!FolderWritable(folder))
        return "the folder " + folder.string() + " is not writable";
    return {};
}
