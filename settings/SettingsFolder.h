#pragma once
// Where the settings files live, and which files are settings files. Standard library and
// POSIX only, so that every program of the project finds the same folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// A settings file's name: not hidden, with the extension ".cfg" in any letter case.
bool IsSettingsFileName(std::string_view name);

// The regular files of `folder` with a settings file name, in the order the folder lists them;
// empty when the folder is missing or cannot be listed.
std::vector<std::string> ListSettingsFiles(const std::filesystem::path &folder);

// True when `folder` already holds settings: INITSET.DAT, LASTFNM.DAT or a settings file.
bool HoldsSettings(const std::filesystem::path &folder);

// The user's home folder: $HOME when it is absolute, else the password database's; empty when
// neither gives one.
std::filesystem::path UserHomeFolder();

// The user's own settings folder: $XDG_DATA_HOME/kr7panel, or ~/.local/share/kr7panel when
// XDG_DATA_HOME is unset, empty or relative; empty when no home folder is known.
std::filesystem::path UserSettingsFolder();

// The folder of the running program; empty when it cannot be found.
std::filesystem::path RunningProgramFolder();

// The settings folder: `chosen` (made absolute) when it is not empty; otherwise
// `programFolder` when it holds settings, so that files kept beside the program stay in use;
// otherwise the user's settings folder (the program folder when no home folder is known).
std::filesystem::path ChooseSettingsFolder(const std::filesystem::path &programFolder,
                                           const std::filesystem::path &chosen);

// Makes `folder` and its missing parents, each readable by the user alone; an existing folder
// is fine. Returns the reason when it cannot be made.
std::error_code CreateSettingsFolder(const std::filesystem::path &folder);
