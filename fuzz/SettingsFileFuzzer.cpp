// Settings files as the file menu and the command-line tool load them: the input is the file.
// Whatever it holds, loading and normalising must leave a set that saves and loads back as it
// is, because an operator's next step after opening a damaged file is to save it again.

#include "FuzzSupport.h"
#include "model/ParameterSet.h"
#include "model/SettingsFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kt70::fuzz {
namespace {

void LoadNormaliseSaveLoad(std::string_view bytes) {
    const std::string path = WriteScratchFile("input.bk7", bytes);

    ParameterModel model;
    model.InitWorkingSet();
    std::string reason;
    if (!ReadSettingsFile(model.WorkingSet, path, &reason)) {
        Require(!reason.empty(), "a failed read gives no reason");
    }
    model.NormalizeWorkingSet();
    const ParameterSet normalised = model.WorkingSet;
    model.NormalizeWorkingSet();
    Require(!SetsDiffer(model.WorkingSet, normalised) && model.WorkingSet.Disp == normalised.Disp,
            "normalising a normalised set changes it");

    const std::string saved = Scratch().Path("saved.bk7");
    if (!WriteSettingsFile(normalised, saved, &reason)) {
        std::fprintf(stderr, "save: %s\n", reason.c_str());
        Broken("a normalised set cannot be saved");
    }
    ParameterModel reloaded;
    reloaded.InitWorkingSet();
    if (!ReadSettingsFile(reloaded.WorkingSet, saved, &reason)) {
        std::fprintf(stderr, "load: %s\n", reason.c_str());
        Broken("a saved set cannot be loaded");
    }
    Require(!SetsDiffer(reloaded.WorkingSet, normalised) &&
                reloaded.WorkingSet.Disp == normalised.Disp,
            "a saved set loads back different");
}

} // namespace
} // namespace kt70::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kt70::fuzz::LoadNormaliseSaveLoad(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
