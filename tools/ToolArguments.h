#pragma once

#include <string>

namespace kt70::tools {

/// The value after `--config-dir` on the command line, or an empty text.
inline std::string ConfigDirArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--config-dir") {
            return argv[i + 1];
        }
    }
    return {};
}

} // namespace kt70::tools
