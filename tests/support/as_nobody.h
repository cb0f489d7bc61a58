// Runs a test body as the user nobody, so that a test of file permissions means the same
// when the suite runs as root (who reads any file).
#pragma once

#include <filesystem>
#include <functional>

namespace sim {

// Runs the body as a user without root's right to read any file: as it is, or, when the
// tests run as root, in a child process as nobody with the current directory "/"; the
// calling test fails when the body fails there or the child does not end normally. As
// nobody, only what lies in directories that nobody may enter can be reached: see
// open_to_all().
void run_without_root(const std::function<void()>& body);

// Lets every user enter and list the directory (mode 0755), as a directory under /tmp
// made by mkdtemp (mode 0700) does not.
void open_to_all(const std::filesystem::path& dir);

}  // namespace sim
