/*
 * Maps error codes to message text, throws them as ConsoleError, and turns a caught exception into
 * one printable line. describe_failure rethrows the pointer so that the catch clauses sort it by
 * type; a null pointer throws nothing and ends at the same fallback text as an unknown type.
 */
#include "console/error.h"

#include <array>
#include <utility>

#include "console/utf8.h"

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

std::string describe_failure(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const ConsoleError& e) {
        return "untrapped error " + std::to_string(e.code) + ": " + std::string(error_message(e.code));
    } catch (const std::exception& e) {
        // The text may carry a file name; it goes to a terminal, so no control passes: no
        // C0 or C1 control, and no byte that is not part of a whole UTF-8 character.
        const std::string_view what = e.what();
        std::string text;
        for (size_t i = 0; i < what.size();) {
            const Utf8Decoded d = decode_utf8(what.substr(i));
            // Tested on the code point, not the byte: U+009B is C2 9B in UTF-8, while bytes 80 to
            // 9F also occur inside ordinary characters.
            const bool control = d.cp < 32 || (d.cp >= 127 && d.cp < 160);
            if (d.status == Utf8Decoded::ok && !control) {
                text.append(what.substr(i, d.size));
            } else {
                // One mark stands for the whole refused sequence, however many bytes it has.
                text += '?';
            }
            // An incomplete character runs into the end of the text, so the remainder is skipped
            // at once and the loop ends.
            i += d.status == Utf8Decoded::incomplete ? what.size() - i : d.size;
        }
        return text;
    } catch (...) {
    }
    return "an internal failure of an unknown kind";
}

}  // namespace console
