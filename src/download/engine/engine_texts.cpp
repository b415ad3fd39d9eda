/*
 * Formats a local date and time as text, dropping the time parts that are zero at its end.
 */
#include "download/engine/engine_texts.h"

namespace engine::text {

std::string timeText(const platform::LocalTime& time) {
    auto number = [](int value) { return std::to_string(value); };
    std::string result =
        number(time.year) + "年" + number(time.month) + "月" + number(time.day) + "日";
    // Checked from seconds down, so inner zeros stay: 9:00:05 keeps all three time parts, 9:05:00
    // ends at minutes, and 0:00:00 leaves the date alone.
    if (time.second != 0)
        return result + number(time.hour) + "时" + number(time.minute) + "分" +
               number(time.second) + "秒";
    if (time.minute != 0)
        return result + number(time.hour) + "时" + number(time.minute) + "分";
    if (time.hour != 0)
        return result + number(time.hour) + "时";
    return result;
}

} // namespace engine::text
