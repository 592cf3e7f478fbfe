// The tool's few calls that differ between systems (PlatformPosix.cpp,
// PlatformWindows.cpp).
#pragma once

#include <filesystem>

// Whether standard error is a terminal, where progress lines are redrawn.
bool StandardErrorIsTerminal();

// Sets an environment variable for the libraries; an existing value is kept
// unless `replace`.
void SetVariable(const char *name, const char *value, bool replace);

// Whether the tool may create files in the folder.
bool FolderWritable(const std::filesystem::path &folder);
