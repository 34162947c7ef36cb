#pragma once

// The command-line words the console answers without a window. The console's window system
// aborts the program when there is no display, so the help and the version are answered before
// it starts: they must work over ssh and in scripts.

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

} // namespace kt70
