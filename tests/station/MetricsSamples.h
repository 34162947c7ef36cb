#pragma once

// The samples of a Prometheus text exposition, for the tests: each sample line keyed by its name
// and labels as written (`kt70_up`, `kt70_channel_state{channel="1",state="idle"}`), and the
// families that have both a HELP and a TYPE line.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace kt70::test {

struct MetricsSamples {
    std::map<std::string, double> samples;
    std::set<std::string> described;

    /// The sample's value; a failure and NaN when it is missing.
    double At(const std::string& sample) const {
        const auto found = samples.find(sample);
        if (found == samples.end()) {
            ADD_FAILURE() << "no sample " << sample;
            return std::numeric_limits<double>::quiet_NaN();
        }
        return found->second;
    }
    bool Has(const std::string& sample) const { return samples.count(sample) != 0; }
    /// The sample's value, `missing` when there is none.
    double Or(const std::string& sample, double missing) const {
        const auto found = samples.find(sample);
        return found == samples.end() ? missing : found->second;
    }
};

inline MetricsSamples ParseSamples(const std::string& text) {
    MetricsSamples parsed;
    std::set<std::string> help;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("# HELP ", 0) == 0) {
            help.insert(line.substr(7, line.find(' ', 7) - 7));
        } else if (line.rfind("# TYPE ", 0) == 0) {
            const std::string name = line.substr(7, line.find(' ', 7) - 7);
            if (help.count(name) != 0) {
                parsed.described.insert(name);
            }
        } else if (const size_t space = line.rfind(' '); space != std::string::npos) {
            parsed.samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
        } else {
            ADD_FAILURE() << "not a sample: " << line;
        }
    }
    return parsed;
}

/// `{channel="N"}`, or `{channel="N",more}`.
inline std::string ChannelLabels(int channel, const std::string& more = {}) {
    return "{channel=\"" + std::to_string(channel) + '"' + (more.empty() ? "" : "," + more) + '}';
}

} // namespace kt70::test
