// The name a wall's tile and status lines show for an input.
#pragma once

#include <string>

// A file's name without its folders; a camera URL's host (and port) and
// path, without its user, password or query, which may carry credentials.
std::string WallName(const std::string &input);
