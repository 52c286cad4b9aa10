/*
 * Builds the controller's command texts and groups them into the list that each action sends.
 * SendableChannelOf and SendableFrequencyOf decide whether a value may go out, and a refusal
 * travels upwards as an empty list. The larger builders reuse the smaller ones and differ in what
 * they do with such a list: most give up the whole action, while FrequencyChoiceCommands still
 * sends the frequency. JoinCommandList then makes one line of a list.
 */
#include "protocol/Commands.h"

std::string FrequencyCommand(SendableFrequency frequency) {
    return "F " + SentFrequencyNumber(frequency);
}

std::string ExtClkCommand(int32_t index) {
    static constexpr const char *Table[] = {"X 1", "X 2", "X 4", "X -1", "X -2", "X -4"};
    if (index < 0 || index > 5) index = 0;
    return Table[index];
}

std::string StartCommand(const SendableChannel &channel) {
    return "S" + std::to_string(channel.Channel()) + " " + std::to_string(channel.Start());
}

std::string EndCommand(const SendableChannel &channel) {
    return "E" + std::to_string(channel.Channel()) + " " + std::to_string(channel.End());
}

std::string OutputCommand(const std::array<bool, 5> &on) {
    std::string text = "O ";
    // Counting down puts channel 0 last: with only the camera on, the text is "O 00001".
    for (int channel = 4; channel >= 0; --channel)
        text += on[static_cast<std::size_t>(channel)] ? '1' : '0';
    return text;
}

std::vector<std::string> ChannelCommands(const TimingValues &values, int channel) {
    const std::optional<SendableChannel> timing = SendableChannelOf(values, channel);
    if (!timing) return {};
    return {StartCommand(*timing), EndCommand(*timing)};
}

std::vector<std::string> FrequencyEntryCommands(const TimingValues &values) {
    const std::optional<SendableFrequency> frequency = SendableFrequencyOf(values);
    if (!frequency) return {};
    return {FrequencyCommand(*frequency)};
}

std::vector<std::string> FrequencyChoiceCommands(const TimingValues &values) {
    // The frequency is what the choice changes: it goes out even when the camera's timing
    // cannot go with it.
    std::vector<std::string> commands = FrequencyEntryCommands(values);
    if (commands.empty()) return {};
    // A refused channel 0 gives an empty list here, which leaves F alone.
    for (std::string &command : ChannelCommands(values, 0))
        commands.push_back(std::move(command));
    return commands;
}

std::vector<std::string> ExtClockCommands(const TimingValues &values) {
    return {ExtClkCommand(values.ExtClkDivIndex)};
}

std::vector<std::string> CameraTimingCommands(const TimingValues &values) {
    std::vector<std::string> commands = values.Mode == FrequencyMode::Ext
                                            ? ExtClockCommands(values)
                                            : FrequencyEntryCommands(values);
    const std::vector<std::string> camera = ChannelCommands(values, 0);
    // ExtClockCommands always gives one command, so in Ext only the camera's timing can empty the
    // result.
    if (commands.empty() || camera.empty()) return {};
    commands.insert(commands.end(), camera.begin(), camera.end());
    return commands;
}

std::vector<std::string> OutputMaskCommands(const TimingValues &values) {
    return {OutputCommand(values.OutputOn)};
}

std::vector<std::vector<std::string>> WholeTimingCommands(const TimingValues &values) {
    std::vector<std::vector<std::string>> lines;
    lines.push_back(values.Mode == FrequencyMode::Ext ? ExtClockCommands(values)
                                                      : FrequencyEntryCommands(values));
    for (int channel = 0; channel < 5; ++channel)
        lines.push_back(ChannelCommands(values, channel));
    lines.push_back(OutputMaskCommands(values));
    // Tested once all seven entries stand: a single refused channel drops the others too, so no
    // partial timing is returned.
    for (const std::vector<std::string> &line : lines)
        if (line.empty()) return {};
    return lines;
}

std::vector<std::string> OutputSwitchCommands(const TimingValues &values, int channel) {
    // Must come before OutputOn is indexed with the channel.
    if (channel < 0 || channel > 4) return {};
    std::vector<std::string> commands;
    if (values.OutputOn[static_cast<size_t>(channel)]) {
        commands = channel == 0 ? CameraTimingCommands(values) : ChannelCommands(values, channel);
        if (commands.empty()) return {}; // refused: the output must not go on
    }
    // The mask goes last, so the timing is sent before the output is switched on.
    commands.push_back(OutputCommand(values.OutputOn));
    return commands;
}

std::string JoinCommandList(const std::vector<std::string> &commands, std::string_view separator,
                            std::string_view delimiter) {
    std::string line;
    for (const auto &command : commands) {
        if (command.empty()) continue;
        // Testing the line, not the position, keeps a skipped empty command from leaving a stray
        // separator: "S0 1", "" and "E0 2" joined with ";" give "S0 1;E0 2".
        if (!line.empty()) line += separator;
        line += command;
    }
    line += delimiter;
    return line;
}
