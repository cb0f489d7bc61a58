// Which data file holds an entry, and where the data files are found.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace app {

// ZU1.DAT for 1 to 10, ZU11.DAT for 11 to 19, ZU20.DAT for 20 to 30, ZU31.DAT for 31 to 39.
std::string_view data_file_for(int selection);

// The four names the reader opens.
inline constexpr std::string_view data_file_names[] = {"ZU1.DAT", "ZU11.DAT", "ZU20.DAT", "ZU31.DAT"};

// The files are opened by bare name in the current directory. When it holds none of them,
// the program moves to the first of the candidate directories that holds any (for example
// the executable's own, then the installed data directory). Gives the directory moved to,
// or empty.
std::string settle_data_directory(std::span<const std::string> candidates);

}  // namespace app
