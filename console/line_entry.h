// The editing line input: prompt, echo, editing keys, and the value of the typed line.
#pragma once

#include <string>
#include <string_view>

#include "console/key.h"
#include "console/screen.h"

namespace console {

// What line entry needs from its surroundings.
class LineEntryHost {
public:
    virtual ~LineEntryHost() = default;
    // Makes the screen visible and blocks until the next key of the type-ahead.
    virtual Key wait_key() = 0;
    // Drops every key typed ahead.
    virtual void discard_typeahead() = 0;
    // The short pause before "Hit any key" waits.
    virtual void short_pause() = 0;
    // Closes every open file (Ctrl+C ends the process).
    virtual void close_all_files() = 0;
};

// Writes the prompt at the cursor, runs line entry until Enter, writes a line end and
// gives the value of the line. Ctrl+C ends the process by throwing ProgramExit{0}
// after its "*Break*" sequence. The screen's entry_cursor is set while keys are awaited.
std::string enter_line(Screen& screen, LineEntryHost& host, std::string_view prompt);

// Whether a key does anything in a line entry: a bell alone, or being dropped, is nothing.
bool line_entry_acts_on(Key k);

}  // namespace console
