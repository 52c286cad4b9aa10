#include "protocol/Commands.h"

#include <charconv>

std::string FrequencyCommand(int32_t milliHz) {
    if (milliHz <= MaxFractionFreqMilliHz) {
        // The hertz value with two decimals, formed in double as the controller's own examples
        // assume (printf's "%-6.2lf" with its padding trimmed). to_chars rounds the same way but,
        // unlike printf, never writes a locale's decimal comma.
        char number[64];
        const auto end =
            std::to_chars(number, number + sizeof number, static_cast<double>(milliHz) * 0.001,
                          std::chars_format::fixed, 2)
                .ptr;
        return "F " + std::string(number, end);
    }
    return "F " + std::to_string(milliHz / 1000);
}

std::string ExtClkCommand(int32_t index) {
    static constexpr const char *Table[] = {"X 1", "X 2", "X 4", "X -1", "X -2", "X -4"};
    if (index < 0 || index > 5) index = 0;
    return Table[index];
}

std::string StartCommand(int channel, int64_t delay) {
    return "S" + std::to_string(channel) + " " + std::to_string(delay);
}

std::string EndCommand(int channel, int64_t end) {
    return "E" + std::to_string(channel) + " " + std::to_string(end);
}

std::string OutputCommand(const std::array<bool, 5> &on) {
    std::string text = "O ";
    for (int channel = 4; channel >= 0; --channel)
        text += on[static_cast<std::size_t>(channel)] ? '1' : '0';
    return text;
}

std::string JoinCommandList(const std::vector<std::string> &commands, std::string_view separator,
                            std::string_view delimiter) {
    std::string line;
    for (const auto &command : commands) {
        if (command.empty()) continue;
        if (!line.empty()) line += separator;
        line += command;
    }
    line += delimiter;
    return line;
}
