#pragma once

// The lines of a text or a file, without their line breaks.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kt70::test {

inline std::vector<std::string> ReadLines(std::istream& in) {
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::string> TextLines(const std::string& text) {
    std::istringstream in(text);
    return ReadLines(in);
}

/// Empty when the file cannot be read.
inline std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    return ReadLines(in);
}

} // namespace kt70::test
