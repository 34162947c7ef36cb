// The snapshot's JSON read back, as the tool reads the station service's status: every field
// comes back as it went, and a broken object is refused with the field it broke at.

#include "record/SnapshotJson.h"

#include <gtest/gtest.h>

#include <string>

namespace kt70 {
namespace {

// The values sit late in their lists (TuningRates[9]), below zero and above 16 bits (200000), so a
// reader that drops a sign, narrows a number or stops short does not give the same JSON back.
MonitorSnapshot Sample() {
    MonitorSnapshot s;
    s.AccumTime = {1, 2, 3, 2000000000};
    s.ActiveType = 7;
    s.CheckPower = -12;
    s.StatusFlags[4] = 1;
    s.StatusFlags[26] = 1;
    s.ErrorFlags[31] = 1;
    s.Temperature = {250, -40, 999, 0};
    s.ReplaceTime = {200000, 1, 0, 7};
    s.RemainTime = {199999, 0, 0, 7};
    s.TuningRates[9] = 100;
    return s;
}

TEST(SnapshotFromJson, GivesBackEveryFieldAndIgnoresTheServicesOwnMembers) {
    const MonitorSnapshot sample = Sample();
    nlohmann::json object = SnapshotJsonObject(sample);
    object["seq"] = 12;
    object["online"] = true;
    MonitorSnapshot read;
    std::string reason;
    ASSERT_TRUE(SnapshotFromJson(object, read, &reason)) << reason;
    // Compares the two snapshots through their JSON text. `seq` and `online` were added to the
    // object only, so they must leave no trace here.
    EXPECT_EQ(SnapshotJson(read), SnapshotJson(sample));
}

TEST(SnapshotFromJson, RefusesABrokenObjectNamingTheFieldAndKeepsTheSnapshot) {
    struct Case {
        const char* field;
        nlohmann::json value; ///< null: the field left out
        const char* reason;
    };
    // 40000 does not fit a signed 16-bit number and 5000000000 does not fit 32 bits. The
    // TuningRates list has ten entries, so it is the "x" at its end, not its length, that gets it
    // refused.
    const Case cases[] = {
        {"ActiveType", nullptr, "ActiveType is missing"},
        {"ActiveType", "7", "ActiveType must be an integer"},
        {"ActiveType", 1.5, "ActiveType must be an integer"},
        {"CheckPower", 40000, "CheckPower is out of range"},
        {"AccumTime", nlohmann::json::array({1, 2, 3}), "AccumTime must be a list of 4 integers"},
        {"AccumTime", nlohmann::json::array({1, 2, 3, 5000000000}), "AccumTime is out of range"},
        {"StatusFlags", 1, "StatusFlags must be a list of 32 integers"},
        {"TuningRates", nlohmann::json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, "x"}),
         "TuningRates must be an integer"},
    };
    for (const Case& c : cases) {
        nlohmann::json object = SnapshotJsonObject(Sample());
        if (c.value.is_null()) {
            object.erase(c.field);
        } else {
            object[c.field] = c.value;
        }
        MonitorSnapshot read;
        // Differs from the 7 in Sample(), so a reader that stored ActiveType before it met the
        // broken field would be caught by the check below.
        read.ActiveType = 3;
        std::string reason;
        EXPECT_FALSE(SnapshotFromJson(object, read, &reason)) << c.field;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(read.ActiveType, 3) << "a refused object leaves the snapshot as it was";
    }
    // An array has no fields to look up, so the reason speaks of the snapshot itself.
    MonitorSnapshot read;
    std::string reason;
    EXPECT_FALSE(SnapshotFromJson(nlohmann::json::array(), read, &reason));
    EXPECT_EQ(reason, "the snapshot must be an object");
}

} // namespace
} // namespace kt70
