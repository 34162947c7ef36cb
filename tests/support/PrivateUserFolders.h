#pragma once

// Test processes run side by side (ctest -j), and the programs under test write per-user files:
// the console its window geometry into the per-user settings store, any program its INI file into
// the per-user config folder when its own folder is read-only. Each test process therefore gets a
// home of its own, with its config, data and cache folders inside, before anything reads them;
// the programs it starts inherit it. Everything in it goes when the process ends.

#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kt70::test {

class PrivateUserFolders {
public:
    PrivateUserFolders() {
        Use("HOME", "home");
        Use("XDG_CONFIG_HOME", "home/.config");
        Use("XDG_DATA_HOME", "home/.local/share");
        Use("XDG_CACHE_HOME", "home/.cache");
        Use("XDG_STATE_HOME", "home/.local/state");
    }
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

    /// The folder that holds them all.
    const std::string& Root() const { return root_.Path(); }

private:
    void Use(const char* variable, const char* folder) {
        const std::string path = root_.Path(folder);
        std::filesystem::create_directories(path);
        ::setenv(variable, path.c_str(), 1);
    }

    TempFolder root_;
};

} // namespace kt70::test
