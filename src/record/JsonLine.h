#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace kt70 {

/// A JSON value as one compact line without a line break. Text that is not valid UTF-8 (a file
/// name, say) has its broken bytes replaced by U+FFFD rather than making the output fail.
inline std::string JsonLine(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace kt70
