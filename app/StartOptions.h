#pragma once
// kr7panel's start options and its usage text, read from one table of options before the window
// system is touched (so --help works without a display). Standard library only.
#include <optional>
#include <string>
#include <vector>

struct StartOptions {
    bool Help = false;
    bool Version = false;
    bool Simulate = false;
    bool NoBus = false;
    std::optional<std::string> Device;
    std::string SettingsDir; // empty: the usual settings folder
    // The word "ext" (any letter case) among the arguments: the service panels in the menu.
    bool ServiceMode = false;
    std::string Error; // not empty: the arguments cannot be used
};

// Reads the panel's own options and the word "ext"; other arguments without a dash mean nothing.
// Any other argument with a dash is refused, so that a mistyped option cannot pass unnoticed (a
// misspelt --simulate would look for real hardware).
StartOptions ReadStartOptions(int argc, char **argv);

// The --help text, which also follows a refusal.
const char *StartUsage();
