// Opening a file or folder in the desktop's own program (the browser for the problems page, the
// file manager for the photo folder): xdg-open started with posix_spawnp and an argument vector,
// never through a shell, so no character of the path can run a command.
//
// With QIM_SPAWN_LOG=FILE nothing is started: the argument vector is appended to FILE, one
// argument per line and an empty line after each call, for tests.
#pragma once

#include <string>

// Starts "xdg-open path" without waiting for it; false when it could not be started.
bool OpenInShell(const std::string& path);

// The absolute path of a file given relative to the working folder in the game's Windows-style
// form ("Data\Html\x.html"), resolved case-insensitively; empty when there is no such file or
// when it lies outside the data folder (a symbolic link out of it, for instance).
std::string ResolveDataFile(const char* gamePath);

// The error beep, then the problems page of the current language ("Data\Html\problems_eng.html").
void OpenProblemsPage();
