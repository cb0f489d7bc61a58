// The date and the 12-hour time in the top row.
#include <cstdio>

#include "app/application.h"

namespace app {

namespace {

struct TimeText {
    int hour, minute, second;
};

// The time of day to the nearest second; a carry past 23:59:59 wraps to 00:00:00.
TimeText rounded(const console::LocalTime& t) {
    int secs = t.hour * 3600 + t.minute * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
    secs %= 86400;
    return TimeText{secs / 3600, secs / 60 % 60, secs % 60};
}

}  // namespace

void Application::draw_clock_header() {
    con.set_colors(15, 1);
    TimeText time = rounded(con.local_time());
    con.service_events();
    int hour = time.hour;
    std::string_view marker = hour > 11 ? " PM" : " AM";
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
    con.set_colors(15);

    console::LocalTime today = con.local_time();
    char date[16];
    snprintf(date, sizeof date, "%02d-%02d-%04d", today.month % 100, today.day % 100, today.year % 10000);
    con.move_cursor(1, 5);
    con.write_text(date, true);

    // Blanked first, so that going from 12:59 to 1:00 leaves no stale digit in column 76.
    con.move_cursor(1, 68);
    con.write_text(console::blanks(9), false);
    con.move_cursor(1, 68);
    char minutes[8];
    snprintf(minutes, sizeof minutes, ":%02d", time.minute);
    con.write_text(console::number_to_text(hour), false);
    con.write_text(minutes, false);
    con.write_text(marker, true);
}

}  // namespace app
