#include "protocol/Commands.h"

#include <cstdio>

namespace {

std::string TrimBlanks(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

std::string FrequencyCommand(int32_t milliHz) {
    if (milliHz <= MaxFractionFreqMilliHz) {
        // The controller expects the hertz value as printf's "%-6.2lf" gives it, padding
        // removed; the product is formed in double as the controller's own examples assume.
        char text[64];
        std::snprintf(text, sizeof text, "F %-6.2lf", static_cast<double>(milliHz) * 0.001);
        return TrimBlanks(text);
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
