/*
 * Implements the platform calls with POSIX functions; FolderWritable asks access() for write
 * permission and creates no test file.
 */
#include "Platform.h"

#include <unistd.h>

#include <cstdlib>

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void SetVariable(const char *name, const char *value, bool replace) {
    setenv(name, value, replace ? 1 : 0);
}

bool FolderWritable(const std::filesystem::path &folder) {
    return access(folder.c_str(), W_OK) == 0;
}
