// What the tool prints: status as JSON and as a summary, the error codes, and the trace.

#include "CliFixture.h"

#include "comm/FrameTrace.h"
#include "comm/RegisterMap.h"
#include "comm/RequestBuilders.h"
#include "record/SnapshotText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kt70 {
namespace {

// A strict reader for the JSON the status command promises: one object whose values are
// integers or arrays of integers. Anything else, or anything after the object, is refused.
class JsonReader {
public:
    using Value = std::vector<int64_t>; // an integer is a list of one, marked by `isArray`
    // Members are kept in the order read and a repeated key is kept twice, so a caller can check
    // the order and the count of the fields as well as their values.
    struct Member {
        std::string key;
        bool isArray = false;
        Value value;
    };

    // Parses the object, skips blanks after it and accepts only if that reaches the end of the
    // text: "{}\n" gives an empty list, "{} x" gives nullopt. On failure the members gathered so
    // far are dropped. Keys are copied into strings, so the result does not depend on the text
    // staying alive.
    static std::optional<std::vector<Member>> Read(std::string_view text) {
        JsonReader reader(text);
        std::vector<Member> members;
        if (!reader.Object(members)) {
            return std::nullopt;
        }
        reader.Blanks();
        return reader.at_ == text.size() ? std::optional(members) : std::nullopt;
    }

private:
    explicit JsonReader(std::string_view text) : text_(text) {}

    void Blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
    }
    // Skips blanks first, then takes the character only if it is the expected one. A false return
    // may still have moved past blanks, which is harmless between tokens, so callers can try one
    // character and then another, as Object does with '[' and a number.
    bool Eat(char c) {
        Blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool String(std::string& out) {
        if (!Eat('"')) {
            return false;
        }
        // The key runs to the next quote. An escaped quote would end it too early, but then the
        // piece before the quote holds a backslash, and any backslash makes the key refused rather
        // than misread.
        const size_t end = text_.find('"', at_);
        if (end == std::string_view::npos ||
            text_.substr(at_, end - at_).find('\\') != std::string_view::npos) {
            return false;
        }
        out = std::string(text_.substr(at_, end - at_));
        at_ = end + 1;
        return true;
    }
    // Reads an optional minus and then digits; `begin` keeps the sign for the conversion while
    // `digits` marks where the number proper starts. A fraction is not noticed here: of "1.5" it
    // takes 1 and leaves ".5", on which the caller then fails to find a comma or a closing
    // bracket.
    bool Integer(int64_t& out) {
        Blanks();
        const size_t begin = at_;
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const size_t digits = at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
        // The length test lets a single 0 through while refusing 007, where three digits start
        // with 0. A minus with nothing after it leaves at_ equal to digits and is refused too.
        if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) {
            return false; // no digits, or a leading zero
        }
        // Only a sign and digits get here, so the conversion can fail on size alone; std::stoll
        // then throws std::out_of_range instead of giving a false return.
        out = std::stoll(std::string(text_.substr(begin, at_ - begin)));
        return true;
    }
    // Appends to `members` as it goes, so after a false return the list may hold the members
    // before the bad one; Read does not hand it out in that case.
    bool Object(std::vector<Member>& members) {
        if (!Eat('{')) {
            return false;
        }
        if (Eat('}')) {
            return true;
        }
        // The comma is eaten in the loop condition, so each comma demands another member: for
        // {"A":1,} the next String finds '}' and the object is refused. The inner loop treats [1,]
        // the same way.
        do {
            Member member;
            if (!String(member.key) || !Eat(':')) {
                return false;
            }
            if (Eat('[')) {
                member.isArray = true;
                // An empty array is accepted here and leaves `value` empty; isArray tells it from
                // a plain integer, which has one element.
                if (!Eat(']')) {
                    do {
                        int64_t n = 0;
                        if (!Integer(n)) {
                            return false;
                        }
                        member.value.push_back(n);
                    } while (Eat(','));
                    if (!Eat(']')) {
                        return false;
                    }
                }
            } else {
                int64_t n = 0;
                if (!Integer(n)) {
                    return false;
                }
                member.value.push_back(n);
            }
            members.push_back(std::move(member));
        } while (Eat(','));
        return Eat('}');
    }

    // A view, not a copy: the reader must not outlive the text it was given. Read keeps it only
    // for the length of one call.
    std::string_view text_;
    // Index of the next character not yet consumed; each method starts here and moves it forward,
    // never back.
    size_t at_ = 0;
};

using CliStatus = test::CliFixture;

TEST_F(CliStatus, JsonHoldsEveryFieldOfTheSnapshotUnderItsName) {
    ASSERT_EQ(setup.StartChannel(2), 0);
    ASSERT_TRUE(port.Command("error 3 E50"));
    ASSERT_TRUE(port.Command("warn 4 temp"));
    // Lets time count up on the running channel: 1500 ms become a StepTime of 15 below, so the
    // time fields are checked with something other than zero.
    sim.Advance(std::chrono::milliseconds(1500));

    const test::CliResult result = Run({"status", "--json"});
    ASSERT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(result.err, "");
    // Needed before the next check: on an empty string size() - 1 wraps round to npos, which is
    // also what find returns, and the comparison would pass.
    ASSERT_FALSE(result.out.empty());
    // find gives the first newline, so its being the last character proves there is just one.
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line";
    // The whole exchange is two reads. What `setup` sent to start the channel is not among these
    // frames, so the list shows the command's own traffic.
    EXPECT_EQ(port.Frames(),
              (std::vector<std::string>{BuildReadStatusBlock(), BuildReadSettingsCalibBlock()}));

    const auto members = JsonReader::Read(result.out);
    ASSERT_TRUE(members) << result.out;
    // The number is the array length, with 0 for a plain integer. The list is compared index by
    // index, so the order of the fields is part of what is tested.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"AccumTime", 4},     {"ActiveType", 0},    {"ReleaseResetFlag", 0},
        {"CheckPower", 0},    {"CalibState", 0},    {"TuningRate", 0},
        {"CheckRange", 0},    {"Interlock", 0},     {"StatusFlags", 32},
        {"WarnFlags", 16},    {"ErrorFlags", 32},   {"Temperature", 4},
        {"Step", 4},          {"StepTime", 4},      {"Rate", 4},
        {"ChannelSelect", 4}, {"OutputMode", 0},    {"TemperatureUnit", 0},
        {"ReplaceTime", 4},   {"RemainTime", 4},    {"ChannelReady", 4},
        {"ChannelBusy", 4},   {"TuningPowers", 10}, {"TuningRates", 10},
    };
    // Must stop the test on a mismatch, since the loop below indexes `members` by the expected
    // count.
    ASSERT_EQ(members->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*members)[i].key, expected[i].first);
        EXPECT_EQ((*members)[i].isArray, expected[i].second > 0) << expected[i].first;
        // JsonReader stores a plain integer as a list of one, hence the 0 of the table is raised
        // to 1 here.
        EXPECT_EQ((*members)[i].value.size(), std::max<size_t>(expected[i].second, 1))
            << expected[i].first;
    }
    // Gives a copy of the values under a key, or an empty list for an unknown key. The indexing
    // below relies on the lengths checked in the loop above.
    auto value = [&](const std::string& key) {
        for (const auto& member : *members) {
            if (member.key == key) {
                return member.value;
            }
        }
        return JsonReader::Value{};
    };

    // The values are the controller's, as its registers hold them.
    const std::vector<int64_t> flags = value("StatusFlags");
    // Three groups of four, one flag per channel: connected at 0 to 3, irradiating at 4 to 7,
    // operating at 8 to 11. CH2 has index 1, so its flags are at 1, 5 and 9.
    EXPECT_EQ((std::vector<int64_t>(flags.begin(), flags.begin() + 12)),
              (std::vector<int64_t>{1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0}))
        << "all connected, CH2 irradiating and operating";
    // The third group of four error flags is E50, and CH3 is the third in the group: 8 + 2 = 10,
    // as in the table of the error code test below.
    EXPECT_EQ(value("ErrorFlags")[8 + 2], 1) << "E50 of CH3";
    EXPECT_EQ(value("ReleaseResetFlag"), JsonReader::Value{1});
    EXPECT_EQ(value("WarnFlags")[3], 1);
    EXPECT_EQ(value("Step"), (JsonReader::Value{0, 1, 0, 0}));
    EXPECT_EQ(value("StepTime")[1], sim.Register(reg::kStepTime + 1));
    // A fixed number beside the comparison with the register, which would also hold if both stood
    // at zero: 1500 ms in steps of 100 ms is 15.
    EXPECT_EQ(value("StepTime")[1], 15);
    EXPECT_EQ(value("Rate"), (JsonReader::Value{0, 100, 0, 0}));
    EXPECT_EQ(value("Temperature")[1], sim.Register(reg::kLedTemperature + 1));
    // Each accumulated time takes two registers, so CH2 starts 2 after the base, whereas the
    // one-register StepTime and Temperature of CH2 are at base + 1.
    EXPECT_EQ(value("AccumTime")[1], sim.Long(reg::kAccumTimeRead + 2));
    EXPECT_EQ(value("ReplaceTime"), (JsonReader::Value(4, 200000)));
    EXPECT_EQ(value("RemainTime")[1], 200000 - value("AccumTime")[1]);
    EXPECT_EQ(value("OutputMode"), JsonReader::Value{1});
    // Picks the flag arrays by name: the three ending in "Flags" and the three starting with
    // "Channel". ReleaseResetFlag ends in "Flag" and is left out.
    for (const auto& member : *members) {
        if (member.key.ends_with("Flags") || member.key.starts_with("Channel")) {
            for (int64_t flag : member.value) {
                EXPECT_TRUE(flag == 0 || flag == 1) << member.key;
            }
        }
    }
}

// Each searched row starts with a newline, so the label must begin its line, and holds the padding
// between columns: label and columns are 14 wide, and the last column ends the line without
// padding. A change of width breaks these texts on purpose.
TEST_F(CliStatus, TheSummaryShowsEachChannelInItsColumn) {
    ASSERT_EQ(setup.StartChannel(2), 0);
    ASSERT_TRUE(port.Command("error 3 E50"));
    ASSERT_TRUE(port.Command("disconnect 4"));

    const test::CliResult result = Run({"status"});
    ASSERT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_NE(result.out.find("TYPE 0   AUTO   READY off   interlock off   lamps BUSY"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nstate         idle          irradiating   idle          "
                              "disconnected\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\npower (%)     0             100           0             0\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nerror         -             -             E50           -\n"),
              std::string::npos)
        << result.out;
    // The raw 200000 is shown in tenths, 200000 / 10 = 20000.0.
    EXPECT_NE(result.out.find("\nreplace time  20000.0       20000.0"), std::string::npos)
        << result.out;
}

// A flag's place gives both parts: flag / 4 picks the code and flag % 4 the channel. Flag 21 is
// group 5, E30, on channel index 1. The groups run E10, E40, E50, none, E00, E30, E20, E60, and
// the codes are joined in that order whatever order the flags were set in, so {16, 0} gives
// E10+E00.
TEST(CliErrorCodes, FollowTheConsolesOrderAndChannelOffsets) {
    struct Case {
        std::vector<int> flags;
        int channel;
        std::string codes;
    };
    const Case cases[] = {
        {{}, 0, ""},
        {{0}, 0, "E10"},
        {{1}, 0, ""},
        {{1}, 1, "E10"},
        {{7}, 3, "E40"},
        {{10}, 2, "E50"},
        {{12, 13, 14, 15}, 0, ""}, // not errors of any channel
        {{19}, 3, "E00"},
        {{21}, 1, "E30"},
        {{24}, 0, "E20"},
        {{31}, 3, "E60"},
        {{16, 0}, 0, "E10+E00"},
        {{30, 2, 6, 10, 18, 22, 26}, 2, "E10+E40+E50+E00+E30+E20+E60"},
    };
    for (const Case& c : cases) {
        MonitorSnapshot snapshot;
        for (int flag : c.flags) {
            snapshot.ErrorFlags[static_cast<size_t>(flag)] = 1;
        }
        // The message shows -1 for a case without flags, because front() must not be called on an
        // empty vector.
        EXPECT_EQ(ChannelErrorCodes(snapshot, c.channel), c.codes)
            << "flag " << (c.flags.empty() ? -1 : c.flags.front()) << " CH" << c.channel + 1;
    }
}

TEST(CliMonitorText, EveryCsvRowHasAFieldPerColumn) {
    MonitorSnapshot snapshot;
    snapshot.StatusFlags[0] = snapshot.StatusFlags[4] = 1;
    snapshot.ErrorFlags[0] = snapshot.ErrorFlags[16] = 1;
    snapshot.WarnFlags[0] = snapshot.WarnFlags[8] = 1;
    // Negative tenths whose whole part is zero: -5 must come out as -0.5, although the integer
    // division -5 / 10 gives 0 and loses the sign.
    snapshot.StepTime[0] = -5;
    snapshot.Temperature[0] = -123;
    // Commas plus one; this counts fields correctly as long as no field holds a comma itself.
    const auto fields = [](const std::string& line) {
        return std::count(line.begin(), line.end(), ',') + 1;
    };
    const std::string row = MonitorCsvRow(snapshot, 1500);
    EXPECT_EQ(fields(row), fields(MonitorCsvHeader()));
    // rfind from position 0 tests for a prefix. CH1 fills nine fields from its state on; CH2,
    // whose flags are all 0, is disconnected and has empty fields for temperature, errors and
    // warnings, while its numbers stay 0.
    EXPECT_EQ(row.rfind("1500,0,AUTO,0,0,C,irradiating,0,-0.5,0,-12.3,E10+E00,temp+second,0.0,"
                        "0.0,disconnected,0,0.0,0,,,,0.0,0.0,",
                        0),
              0u)
        << row;
}

// status, monitor and the CSV name a channel's state with the same word, and what the summary
// shows as "-" is an empty CSV field.
TEST(CliMonitorText, EveryOutputShowsAChannelAlike) {
    struct Case {
        std::vector<int> flags; // StatusFlags of CH1
        std::string state;
        std::string temperature; // as the summary shows it
    };
    // Irradiating wins over operating when both flags are set, as the last case shows, and a
    // channel that is not connected hides its temperature even though the snapshot holds 315.
    const Case cases[] = {
        {{}, "disconnected", "-"},          {{0}, "idle", "31.5"},
        {{0, 4}, "irradiating", "31.5"},    {{0, 8}, "operating", "31.5"},
        {{0, 4, 8}, "irradiating", "31.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        MonitorSnapshot snapshot;
        for (int flag : c.flags) {
            snapshot.StatusFlags[static_cast<size_t>(flag)] = 1;
        }
        snapshot.Temperature[0] = 315;
        EXPECT_EQ(ChannelState(snapshot, 0), c.state);

        const std::string summary = SnapshotSummary(snapshot);
        const size_t stateRow = summary.find("\nstate         ");
        ASSERT_NE(stateRow, std::string::npos) << summary;
        // Skips 15 characters, the newline and the 14 of the label, to reach the CH1 column. The
        // space compared after the word makes sure the word ends there and is not the start of a
        // longer one.
        EXPECT_EQ(summary.substr(stateRow + 15, c.state.size() + 1), c.state + ' ') << summary;
        const size_t temperatureRow = summary.find("\ntemp (C)      ");
        ASSERT_NE(temperatureRow, std::string::npos) << summary;
        EXPECT_EQ(summary.substr(temperatureRow + 15, c.temperature.size() + 1),
                  c.temperature + ' ')
            << summary;

        const std::string line = MonitorLine(snapshot, 0);
        EXPECT_NE(line.find("| CH1 " + c.state + " "), std::string::npos) << line;
        // The monitor line puts the unit straight after the number, 31.5C, but leaves a missing
        // temperature as a bare "-".
        const std::string shown = c.temperature == "-" ? "-" : c.temperature + "C";
        EXPECT_NE(line.find(" " + shown + " ok | CH2"), std::string::npos) << line;

        const std::string row = MonitorCsvRow(snapshot, 0);
        const std::string header = MonitorCsvHeader();
        // Steps over `index` commas and returns the text up to the next one; for the last field
        // find gives npos and substr stops at the end of the text. The index must exist: past the
        // last comma npos + 1 is 0 and the search would start again at the front.
        const auto field = [](const std::string& text, size_t index) {
            size_t begin = 0;
            for (size_t i = 0; i < index; ++i) {
                begin = text.find(',', begin) + 1;
            }
            return text.substr(begin, text.find(',', begin) - begin);
        };
        // Checking the header at the same index ties the column's name to the value, so moving a
        // column in only one of the two fails.
        EXPECT_EQ(field(header, 6), "CH1_State");
        EXPECT_EQ(field(row, 6), c.state);
        EXPECT_EQ(field(header, 10), "CH1_Temperature");
        EXPECT_EQ(field(row, 10), c.temperature == "-" ? "" : c.temperature);
    }
}

TEST(CliTrace, ShowsControlBytesAsEscapes) {
    EXPECT_EQ(EscapeBytes("<02$WD09\r"), "<02$WD09\\r");
    // The length 8 is given because the text holds a zero byte, at which a plain C string would
    // end. The backslash is doubled, so a typed \r and a real CR stay different in the trace.
    EXPECT_EQ(EscapeBytes(std::string("a\\r\n\t\0\x7f\xff", 8)), "a\\\\r\\n\\t\\x00\\x7F\\xFF");
    EXPECT_EQ(TraceLine(SerialLink::TraceEvent::Abandoned, ""), "<x ");
    EXPECT_EQ(TraceLine(SerialLink::TraceEvent::Discarded, "$\r"), "<# $\\r");
}

using CliTraceRun = test::CliFixture;

TEST_F(CliTraceRun, PrintsEveryFrameAndReplyOnStandardError) {
    // One request is answered normally and the fault starts with the one after it: the stop below
    // succeeds, the reset that follows meets the late CR.
    ASSERT_TRUE(port.Command("fail-after 1"));
    ASSERT_TRUE(port.Command("late-cr"));
    const test::CliResult result = Run({"--trace", "stop"});
    EXPECT_EQ(result.exit, kExitOk) << result.err;
    EXPECT_EQ(result.out, "");

    std::string stop = BuildWriteStop(true);
    // The frame ends in a CR, a single byte, which the trace shows as the two characters \r.
    stop.replace(stop.size() - 1, 1, "\\r");
    EXPECT_EQ(result.err, "-> " + stop + "\n<- <02$WD09\\r\n");

    // From here on every reply's CR comes late: each attempt ends without it, and the late CR
    // that the next attempt reads ends nothing it began, so it is thrown away. The exchange
    // fails as a late reply, whose last CR is read off the line.
    const test::CliResult failed = Run({"--trace", "reset"});
    EXPECT_EQ(failed.exit, kExitCommFailure);
    std::string reset = BuildWriteReset(true);
    reset.replace(reset.size() - 1, 1, "\\r");
    const std::string sent = "-> " + reset + "\n";
    const std::string abandoned = "<x <02$WD09\n";
    const std::string lateCr = "<# \\r\n";
    // Three attempts: the first has no earlier CR to throw away, the second and third each read
    // the one left by the attempt before, and the last CR is read after the third. That makes
    // three sends, three abandoned replies and three late CRs.
    EXPECT_EQ(failed.err, sent + abandoned + sent + lateCr + abandoned + sent + lateCr + abandoned +
                              lateCr +
                              "brivonkt70-ctl: resetting the errors failed: the controller's "
                              "reply came too late (it did not end within an attempt)\n");
}

} // namespace
} // namespace kt70
