// Directories that tests make and remove whole.
#pragma once

#include <string>

// Removes dir (ending in a backslash) with everything in it.
void RemoveDirectoryTree(const std::string &dir);
