#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kt70 {

/// A value limited to what one register holds.
inline int16_t ClampWord(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

/// The simulated controller's 10000 registers (0..9999), each a signed 16-bit word, with the
/// accessors the simulator needs for longs (high half first) and flag words.
class SimRegisters {
public:
    static constexpr int kCount = 10000;

    static constexpr bool Contains(int address) { return address >= 0 && address < kCount; }

    int16_t Word(int address) const { return words_.at(static_cast<size_t>(address)); }
    void SetWord(int address, int16_t value) { words_.at(static_cast<size_t>(address)) = value; }

    /// The 32-bit value of two registers, the lower one holding the high half.
    int32_t Long(int address) const {
        const auto high = static_cast<uint16_t>(Word(address));
        const auto low = static_cast<uint16_t>(Word(address + 1));
        return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | low);
    }
    void SetLong(int address, int32_t value) {
        const auto bits = static_cast<uint32_t>(value);
        SetWord(address, static_cast<int16_t>(static_cast<uint16_t>(bits >> 16)));
        SetWord(address + 1, static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF)));
    }

    /// Flag n of the flag words starting at `address` (16 flags per word).
    bool Flag(int address, int n) const {
        return (static_cast<uint16_t>(Word(address + n / 16)) >> (n % 16) & 1u) != 0;
    }
    void SetFlag(int address, int n, bool on) {
        const int where = address + n / 16;
        auto bits = static_cast<uint16_t>(Word(where));
        const auto bit = static_cast<uint16_t>(1u << (n % 16));
        bits = on ? static_cast<uint16_t>(bits | bit) : static_cast<uint16_t>(bits & ~bit);
        SetWord(where, static_cast<int16_t>(bits));
    }

    /// Copies `count` registers from `from` to `to`.
    void Copy(int from, int to, int count) {
        for (int i = 0; i < count; ++i) {
            SetWord(to + i, Word(from + i));
        }
    }

private:
    std::array<int16_t, kCount> words_{};
};

} // namespace kt70
