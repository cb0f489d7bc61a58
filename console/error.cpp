#include "console/error.h"

#include <array>
#include <utility>

namespace console {

namespace {
constexpr std::array<std::pair<int, std::string_view>, 13> kMessages{{
    {err::illegal_function_call, "Illegal function call"},
    {err::overflow, "Overflow"},
    {err::type_mismatch, "Type mismatch"},
    {err::bad_file_name_or_number, "Bad file name or number"},
    {err::file_not_found, "File not found"},
    {err::file_already_open, "File already open"},
    {err::device_io_error, "Device I/O error"},
    {err::input_past_end, "Input past end of file"},
    {err::permission_denied, "Permission denied"},
    {err::disk_not_ready, "Disk not ready"},
    {err::disk_media_error, "Disk-media error"},
    {err::path_file_access_error, "Path/File access error"},
    {err::path_not_found, "Path not found"},
}};
}  // namespace

std::string_view error_message(int code) {
    for (const auto& [number, text] : kMessages)
        if (number == code) return text;
    return "Unprintable error";
}

void raise_error(int code) { throw ConsoleError{code}; }

}  // namespace console
