// Failures of console operations, and the other two ways the flow is left early.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace console {

// A failing operation: carries the error number that the error trap reports.
struct ConsoleError {
    int code;
};

// The message text that belongs to an error number ("Illegal function call" for 5).
std::string_view error_message(int code);

[[noreturn]] void raise_error(int code);

// Ends the process with the given status after the terminal has been restored.
struct ProgramExit {
    int status;
};

// One line for whatever escaped to the outermost frame: the message of a console
// error, the what() of a standard exception, a general sentence for anything else.
std::string describe_failure(const std::exception_ptr& failure);

namespace err {
constexpr int illegal_function_call = 5;
constexpr int overflow = 6;
constexpr int type_mismatch = 13;
constexpr int bad_file_name_or_number = 52;
constexpr int file_not_found = 53;
constexpr int file_already_open = 55;
constexpr int device_io_error = 57;
constexpr int input_past_end = 62;
constexpr int permission_denied = 70;
constexpr int disk_not_ready = 71;
constexpr int disk_media_error = 72;
constexpr int path_file_access_error = 75;
constexpr int path_not_found = 76;
}  // namespace err

}  // namespace console
