// The data files: their names, the file number a reading opens one as, and where they are found.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace app {

// The four names the reader opens; the catalogue says which entry is in which.
inline constexpr std::string_view data_file_names[] = {"ZU1.DAT", "ZU11.DAT", "ZU20.DAT", "ZU31.DAT"};

// The file number a reading holds its data file open as, from its opening to its end.
inline constexpr int passage_file = 1;

// The files are opened by bare name in the current directory. When it holds none of them,
// the program moves to the first of the candidate directories that holds any (for example
// the executable's own, then the installed data directory). Gives the directory moved to,
// or empty.
std::string settle_data_directory(std::span<const std::string> candidates);

}  // namespace app
