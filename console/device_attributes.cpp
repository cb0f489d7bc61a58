/*
 * Supplies the request strings and parses the reply to the first. edits_columns wraps bare
 * parameters as a whole reply, so both ways in share one parser and one rule.
 */
#include "console/device_attributes.h"

#include <vector>

namespace console {

namespace device_attributes {

std::string_view question() { return "\x1b[c"; }
std::string_view secondary_question() { return "\x1b[>c"; }
std::string_view version_question() { return "\x1b[>q"; }

bool edits_columns(std::string_view params) {
    std::string answer = "\x1b[?";
    answer.append(params);
    answer += 'c';
    return take_answer(answer).value_or(false);
}

std::optional<bool> take_answer(std::string& input) {
    for (size_t at = input.find("\x1b[?"); at != std::string::npos; at = input.find("\x1b[?", at + 1)) {
        std::vector<int> params;
        size_t i = at + 3;
        bool ok = false;
        for (;;) {
            const size_t start = i;
            int value = 0;  // at most five digits: no overflow
            // A sixth digit ends this loop and is then neither ';' nor 'c', so the candidate is
            // refused.
            while (i < input.size() && input[i] >= '0' && input[i] <= '9' && i - start < 5)
                value = value * 10 + (input[i++] - '0');
            params.push_back(value);  // an empty one ("62;c") is 0
            if (i < input.size() && input[i] == ';') {
                ++i;
                continue;
            }
            ok = i < input.size() && input[i] == 'c';
            break;
        }
        // A malformed or cut-off candidate stays in the input, and the search resumes one byte on.
        if (!ok) continue;
        input.erase(at, i + 1 - at);
        bool columns = false;
        for (size_t p = 1; p < params.size(); ++p) columns = columns || params[p] == 21;
        // params[0] exists, as the loop above pushes before it can end; "64;1;21" gives true,
        // "64;1" false.
        return params[0] >= 62 && params[0] <= 65 && columns;
    }
    return std::nullopt;
}

}  // namespace device_attributes

}  // namespace console
