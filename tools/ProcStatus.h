#pragma once

// Figures of this process from /proc, for the measuring tools.

#include <cstdio>

namespace kt70::tools {

/// Resident memory of this process in KiB (VmRSS), -1 when /proc cannot tell.
inline long ResidentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kib;
}

} // namespace kt70::tools
