// A directory of its own under /tmp for one test, removed with all it holds however the
// test ends, failed assertions included.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace sim {

class TempDir {
public:
    explicit TempDir(const std::string& name = "test") {
        std::string tmpl = "/tmp/tolvanes-" + name + "-XXXXXX";
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    // The four data files, copied from dir.
    void copy_data(const std::filesystem::path& dir) const {
        for (const char* name : {"ZU1.DAT", "ZU11.DAT", "ZU20.DAT", "ZU31.DAT"})
            std::filesystem::copy_file(dir / name, path_ / name);
    }

private:
    std::filesystem::path path_;
};

}  // namespace sim
