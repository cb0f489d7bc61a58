#include "app/clock_header.h"

#include <cstdio>

#include "app/colours.h"
#include "app/step.h"

namespace app {

namespace {

constexpr int header_row = 1;
constexpr int date_col = 5;
constexpr int time_col = 68;
constexpr int time_width = 9;  // " 12:00 AM"
constexpr int seconds_per_hour = 3600;
constexpr int seconds_per_day = 24 * seconds_per_hour;

struct TimeText {
    int hour, minute, second;
};

// The time of day to the nearest second; a carry past 23:59:59 wraps to 00:00:00.
TimeText rounded(const console::LocalTime& t) {
    int secs = t.hour * seconds_per_hour + t.minute * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
    secs %= seconds_per_day;
    return TimeText{secs / seconds_per_hour, secs / 60 % 60, secs % 60};
}

}  // namespace

void draw_clock_header(console::Console& con) {
    con.set_colors(pc::white, pc::blue);
    TimeText time = rounded(con.local_time());
    step(con);
    int hour = time.hour;
    std::string_view marker = hour > 11 ? " PM" : " AM";
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
    con.set_colors(pc::white);

    console::LocalTime today = con.local_time();
    char date[16];
    snprintf(date, sizeof date, "%02d-%02d-%04d", today.month % 100, today.day % 100, today.year % 10000);
    con.move_cursor(header_row, date_col);
    con.write_text(date, true);
    con.leave_unspoken(header_row, date_col, date);  // the clock is read when asked for, not announced

    // Blanked first, so that going from 12:59 to 1:00 leaves no stale digit in column 76.
    con.move_cursor(header_row, time_col);
    con.write_text(console::blanks(time_width), false);
    con.move_cursor(header_row, time_col);
    char minutes[8];
    snprintf(minutes, sizeof minutes, ":%02d", time.minute);
    const std::string shown = console::number_to_text(hour) + minutes + std::string(marker);
    con.write_text(console::number_to_text(hour), false);
    con.write_text(minutes, false);
    con.write_text(marker, true);
    con.leave_unspoken(header_row, time_col, shown);
}

}  // namespace app
