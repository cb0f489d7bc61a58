/*
 * Finds a directory that holds at least one data file, preferring the current one, and makes it
 * the working directory so that later opens by bare name succeed.
 */
#include "app/data_files.h"

#include <unistd.h>

#include <string>

namespace app {

namespace {

bool holds_data(const std::string& dir) {
    for (std::string_view name : data_file_names) {
        std::string path = dir.empty() ? std::string(name) : dir + "/" + std::string(name);
        // F_OK tests existence, not permission to read.
        if (access(path.c_str(), F_OK) == 0) return true;
    }
    return false;
}

}  // namespace

// A candidate that chdir refuses is passed over and the search goes on.
std::string settle_data_directory(std::span<const std::string> candidates) {
    if (holds_data("")) return {};
    for (const std::string& dir : candidates)
        if (!dir.empty() && holds_data(dir) && chdir(dir.c_str()) == 0) return dir;
    return {};
}

}  // namespace app
