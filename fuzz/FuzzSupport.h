#pragma once

// What the fuzz targets share: a way to report a broken property so that libFuzzer (or the
// replay runner) stops on it with the input kept, and a private scratch folder for targets whose
// code under test reads and writes real files.

#include "TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

namespace kt70::fuzz {

/// Stops the run: abort() is what libFuzzer counts as a crash, and it fails a replay test too.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "broken property: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void Require(bool holds, const char* what) {
    if (!holds) {
        Broken(what);
    }
}

/// The folder every iteration of this process writes its files into. One folder for the whole
/// run, so that an iteration costs a file write, not a folder; it goes when the process ends
/// normally (a crash leaves it behind in the temporary folder, next to the crash input).
inline const test::TempFolder& Scratch() {
    static const test::TempFolder folder;
    return folder;
}

/// Writes bytes to name in the scratch folder and returns its path. A failure here is the
/// machine's, not the program's, so it stops the run instead of testing on with a stale file.
inline std::string WriteScratchFile(std::string_view name, std::string_view bytes) {
    std::string path = Scratch().Path(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr, "cannot create a scratch file");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    Require(std::fclose(file) == 0 && written, "cannot write a scratch file");
    return path;
}

/// Reads the input as a sequence of little-endian numbers for the parts of a target that need
/// values rather than text; past the end it gives zeros.
class ValueReader {
public:
    ValueReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <typename T> T Take() {
        using Unsigned = std::make_unsigned_t<T>;
        Unsigned bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            const Unsigned byte = next_ < size_ ? data_[next_++] : 0;
            bits = static_cast<Unsigned>(bits | static_cast<Unsigned>(byte << (8 * i)));
        }
        return static_cast<T>(bits);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
};

} // namespace kt70::fuzz
