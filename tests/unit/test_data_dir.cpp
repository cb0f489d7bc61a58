// Where the data files are found: the current directory first, then beside the program,
// then the installed data directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/data_files.h"
#include "support/app_run.h"

namespace fs = std::filesystem;

namespace {

// Tests app::settle_data_directory with real directories on disk. Each test makes one directory
// current, puts empty files in some of the candidates, and hands over the other two places in
// order of preference. It then checks both results of the call: the returned string, empty when
// the current directory was kept, and the current directory the process is left in. Since that
// setting belongs to the whole process, the fixture saves it beforehand and puts it back
// afterwards.
std::string settle(const std::string& beside, const std::string& installed) {
    const std::string candidates[] = {beside, installed};
    return app::settle_data_directory(candidates);
}

class DataDirectory : public ::testing::Test {
protected:
    void SetUp() override { old_ = fs::current_path(); }
    void TearDown() override { fs::current_path(old_); }
    fs::path old_;
};

TEST_F(DataDirectory, TheCurrentDirectoryWinsWhenItHoldsAnyOfTheFiles) {
    sim::DataDir cwd, beside, installed;
    cwd.write("ZU20.DAT", "");
    beside.write("ZU1.DAT", "");
    fs::current_path(cwd.path());
    EXPECT_EQ(settle(beside.path().string(), installed.path().string()), "");
    EXPECT_EQ(fs::current_path(), cwd.path());
}

TEST_F(DataDirectory, WithoutThemTheProgramsOwnDirectoryComesBeforeTheInstalledOne) {
    sim::DataDir cwd, beside, installed;
    // The two candidates hold different files, so the order of the directories decides here, not
    // the order of the file names.
    beside.write("ZU31.DAT", "");
    installed.write("ZU1.DAT", "");
    fs::current_path(cwd.path());
    EXPECT_EQ(settle(beside.path().string(), installed.path().string()), beside.path().string());
    EXPECT_EQ(fs::current_path(), beside.path());
}

TEST_F(DataDirectory, ThenTheInstalledDirectory) {
    sim::DataDir cwd, beside, installed;
    installed.write("ZU11.DAT", "");
    fs::current_path(cwd.path());
    EXPECT_EQ(settle(beside.path().string(), installed.path().string()),
              installed.path().string());
    EXPECT_EQ(fs::current_path(), installed.path());
}

TEST_F(DataDirectory, NowhereLeavesTheCurrentDirectorySoTheReaderReportsTheMissingFile) {
    sim::DataDir cwd, beside;
    fs::current_path(cwd.path());
    EXPECT_EQ(settle(beside.path().string(), "/nonexistent/tolvanes"), "");
    EXPECT_EQ(fs::current_path(), cwd.path());
}

}  // namespace
