// Replies from the controller as the program decodes them: the input is what the port hands
// back to the status block, settings block, pattern and flag reads of the controller, and the
// text the frame codec's decoders take apart. A reply may be anything a broken line, a confused
// controller or a wrong device can send.

#include "FuzzSupport.h"
#include "ScriptedPort.h"
#include "comm/Controller.h"
#include "comm/FrameCodec.h"
#include "comm/SerialLink.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt70::fuzz {
namespace {

// A port holding the input, and the link and controller over it. Every operation gets a fresh
// session so that one read's leftovers never decide what the next one sees.
struct Session {
    enum class Delivery {
        Pieces, ///< each part up to a CR comes in a read of its own, as from a real port
        Whole,  ///< the input as one stream, handed out 100 bytes per read
    };

    Session(std::string_view data, Delivery delivery) {
        if (delivery == Delivery::Whole) {
            port.Chunk(std::string(data));
        } else {
            while (!data.empty()) {
                const size_t cr = data.find('\r');
                const size_t length = cr == std::string_view::npos ? data.size() : cr + 1;
                port.Chunk(std::string(data.substr(0, length)));
                data.remove_prefix(length);
            }
        }
        link.OpenLink();
    }

    test::ScriptedPort port;
    SerialLink link{port};
    Controller controller{link};
};

template <typename Array> bool AllFlags(const Array& values) {
    return std::all_of(values.begin(), values.end(), [](int16_t v) { return v == 0 || v == 1; });
}

// The operation's result agrees with LastError: success clears it, failure names a reason.
void RequireConsistent(int16_t result, const Controller& controller) {
    Require(result == 0 || result == -1, "an operation returned neither 0 nor -1");
    Require((result == 0) == (controller.LastError() == ControllerError::None),
            "LastError disagrees with the operation's result");
}

void ReadMonitor(std::string_view data, Session::Delivery delivery) {
    Session session(data, delivery);
    const int16_t result = session.controller.ReadMonitor();
    RequireConsistent(result, session.controller);
    const MonitorSnapshot& s = session.controller.Snapshot();
    Require(AllFlags(s.StatusFlags) && AllFlags(s.WarnFlags) && AllFlags(s.ErrorFlags) &&
                AllFlags(s.ChannelReady) && AllFlags(s.ChannelBusy),
            "a snapshot flag is neither 0 nor 1");
    Require(std::all_of(s.RemainTime.begin(), s.RemainTime.end(), [](int32_t t) { return t >= 0; }),
            "a remaining time is negative");
}

void ReadStatusFlags(std::string_view data) {
    Session session(data, Session::Delivery::Pieces);
    const int16_t result = session.controller.ReadStatusFlags();
    RequireConsistent(result, session.controller);
    const MonitorSnapshot& s = session.controller.Snapshot();
    Require(AllFlags(s.StatusFlags) && AllFlags(s.WarnFlags) && AllFlags(s.ErrorFlags),
            "a status flag is neither 0 nor 1");
}

void ReadSettings(std::string_view data) {
    Session session(data, Session::Delivery::Pieces);
    int16_t temp = 0;
    int16_t output = 0;
    std::array<int16_t, 12> switches{};
    RequireConsistent(session.controller.ReadGeneralSettings(temp, output, switches),
                      session.controller);
    Require(AllFlags(switches), "a buzzer switch is neither 0 nor 1");

    Session times(data, Session::Delivery::Pieces);
    std::array<int32_t, 4> replace{};
    RequireConsistent(times.controller.ReadReplaceTimes(replace), times.controller);

    Session type(data, Session::Delivery::Pieces);
    int16_t active = 0;
    RequireConsistent(type.controller.ReadActiveType(active), type.controller);
}

// A pattern read fills one step for TYPE 0 and ten otherwise, and nothing at all when it fails.
void ReadPattern(std::string_view data, int type) {
    Session session(data, Session::Delivery::Pieces);
    constexpr int16_t kUntouched = 0x5A5A;
    std::array<int16_t, 10> powers;
    std::array<int16_t, 10> times;
    powers.fill(kUntouched);
    times.fill(kUntouched);
    const int16_t result = session.controller.ReadPattern(type, 1, powers, times);
    RequireConsistent(result, session.controller);
    const size_t filled = result != 0 ? 0 : (type == 0 ? 1 : 10);
    for (size_t i = filled; i < powers.size(); ++i) {
        Require(powers[i] == kUntouched && times[i] == kUntouched,
                "a pattern read wrote a step it does not own");
    }
}

// The decoders on fields of every length up to eight that start in the input's first bytes:
// the bits agree with the word they come from. The reads above decode each field of a reply at
// its own place; these are the cut and misplaced fields a broken reply would hand over.
void DecodeSlices(std::string_view data) {
    const size_t end = std::min<size_t>(data.size(), 16);
    for (size_t begin = 0; begin < end; ++begin) {
        for (size_t length = 0; length <= 8 && begin + length <= data.size(); ++length) {
            const std::string_view field = data.substr(begin, length);
            const auto word = static_cast<uint16_t>(DecodeWord(field));
            const WordFlags bits = DecodeWordBits(field);
            uint16_t rebuilt = 0;
            for (size_t n = 0; n < bits.size(); ++n) {
                Require(bits[n] == 0 || bits[n] == 1, "a decoded bit is neither 0 nor 1");
                rebuilt = static_cast<uint16_t>(rebuilt | (bits[n] << n));
            }
            Require(rebuilt == word, "DecodeWordBits disagrees with DecodeWord");
            (void)DecodeLong(field);
        }
    }
}

// Reply fields for markers, word numbers and lengths taken from the input, also absurd ones.
void ReplyFields(std::string_view data, ValueReader& values) {
    const int found = FindReplyMarker(data);
    const size_t dollar = data.find('$');
    Require(found == (dollar == std::string_view::npos ? 0 : static_cast<int>(dollar) + 1),
            "FindReplyMarker is not the position of the first '$'");
    const std::array<int, 4> markers{found, values.Take<int32_t>(), 1, INT_MAX};
    const std::array<int, 4> words{values.Take<int32_t>(), 0, 63, INT_MAX};
    const std::array<int, 3> lengths{values.Take<int32_t>(), 4, 8};
    for (int marker : markers) {
        for (int k : words) {
            for (int length : lengths) {
                const std::string field = ReplyField(data, marker, k, length);
                Require(length > 0 ? field.size() <= static_cast<size_t>(length) : field.empty(),
                        "ReplyField returned more than was asked for");
                if (!field.empty()) {
                    const long long first = static_cast<long long>(marker) + 2 + 4LL * k;
                    Require(data.substr(static_cast<size_t>(first), field.size()) == field,
                            "ReplyField is not the text at its position");
                }
            }
        }
    }
}

// What the program encodes for the controller decodes to the same value, in either case.
void RoundTrips(ValueReader& values) {
    const auto word = values.Take<int16_t>();
    const std::string encodedWord = EncodeWord(word);
    Require(DecodeWord(encodedWord) == word, "a word does not decode to what was encoded");
    std::string lower = encodedWord;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c; });
    Require(DecodeWord(lower) == word, "a lower-case word decodes differently");

    const auto value = values.Take<int32_t>();
    Require(DecodeLong(EncodeLong(value)) == value, "a long does not decode to what was encoded");
}

} // namespace
} // namespace kt70::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kt70::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReadMonitor(text, Session::Delivery::Pieces);
    ReadMonitor(text, Session::Delivery::Whole);
    ReadStatusFlags(text);
    ReadSettings(text);
    ReadPattern(text, 0);
    ReadPattern(text, 1);
    DecodeSlices(text);
    ValueReader values(data, size);
    ReplyFields(text, values);
    RoundTrips(values);
    (void)kt70::CheckCode(text);
    return 0;
}
