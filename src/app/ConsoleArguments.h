#pragma once

// The command-line words the console answers without a window. The console's window system
// aborts the program when there is no display, so the help, the version and a command line it
// does not understand are answered before it starts: they must work over ssh and in scripts.

#include <optional>
#include <string>

namespace kt70 {

/// What the console prints for `--help` (`-h`).
std::string ConsoleHelpText();

/// What the console prints for `--version` (`-v`): the program's name and version.
std::string ConsoleVersionText();

/// The text for `--help` or `--version` when the command line asks for one, anywhere before a
/// lone `--` and not as the value of `--config-dir`; nothing otherwise. The rest of the command
/// line, Qt's own options included, is left to the application.
std::optional<std::string> AnswerWithoutWindow(int argc, const char* const argv[]);

/// The exit status of a command line the console does not understand.
inline constexpr int kConsoleUsageExit = 2;

/// What is wrong with the command line, as one line for standard error ("brivonkt70: unknown
/// option '--bogus' (brivonkt70 --help lists the options)"); nothing when it is understood. The
/// console's own options and Qt's (-platform NAME, -style NAME, --style=NAME, -reverse, ...) are
/// understood; anything else that starts with '-', an argument after the options, and
/// --config-dir without a folder are not.
std::optional<std::string> ConsoleUsageError(int argc, const char* const argv[]);

} // namespace kt70
