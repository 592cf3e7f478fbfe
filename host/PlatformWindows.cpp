// _putenv_s sets the C runtime's copy, which the libraries' getenv reads,
// and the process's, which SDL reads.
#include "Platform.h"

#include <io.h>

#include <cstdio>
#include <cstdlib>

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void SetVariable(const char *name, const char *value, bool replace) {
    if (replace || std::getenv(name) == nullptr)
        _putenv_s(name, value);
}

bool FolderWritable(const std::filesystem::path &folder) {
    // Write access of the folder itself; its ACL is not read.
    return _waccess(folder.c_str(), 2) == 0;
}
