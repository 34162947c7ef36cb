// e2e_save_loop FILE: saves two settings to FILE in turn, through the program's settings
// document, until it is killed. Prints "ready" once before the first save, so the drill knows
// when the saving has begun; ends with 1 (and the reason on standard error) if a save fails.

#include "SaveLoopSettings.h"
#include "model/SettingsFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: e2e_save_loop FILE\n", stderr);
        return 2;
    }
    kt70::ParameterModel model;
    kt70::SettingsDocument document(model);
    document.OnFailure = [](kt70::SettingsFileFailure, const std::string& reason) {
        std::fprintf(stderr, "e2e_save_loop: %s\n", reason.c_str());
    };
    const kt70::ParameterSet settings[2] = {kt70::e2e::SaveLoopSettings(0),
                                            kt70::e2e::SaveLoopSettings(1)};
    std::puts("ready");
    std::fflush(stdout);
    for (unsigned long n = 1;; ++n) {
        model.WorkingSet = settings[n % 2];
        if (!document.SaveSettingsFile(argv[1])) {
            return 1;
        }
    }
}
