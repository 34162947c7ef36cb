/*
 * Turns a request frame into a reply through a chain of checks that ends at the first refusal, so
 * only a frame that passes them all reaches Read or Write. Read just copies words, because the
 * machine keeps its state in the same registers. For that to hold, Settle has to run after the
 * initial load and after each write; Advance leaves it to the machine.
 */
#include "SimController.h"

#include "SimInitialState.h"
#include "SimReplies.h"

#include "comm/FrameCodec.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kt70 {
namespace {

constexpr std::string_view kReadPrefix = "<02#RDD";
constexpr std::string_view kWritePrefix = "<02#WDD";
constexpr size_t kPrefixLength = 7;
constexpr size_t kAddressLength = 5;
constexpr size_t kCheckLength = 2;
constexpr size_t kWordLength = 4;
// Prefix, two addresses, check code, CR: a read request and the shortest write request.
constexpr size_t kShortestFrame = kPrefixLength + 2 * kAddressLength + kCheckLength + 1;

// Five decimal digits, or -1.
int ParseAddress(std::string_view text) {
    // Five digits give at most 99999, so the sum cannot overflow: "00123" becomes 123. The callers
    // cut exactly five characters, so the empty text, which would give 0, does not occur.
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsHexText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

// The machine is handed registers_ and targets_, so both must stay declared before it in the
// class.
SimController::SimController(SimOptions options) : machine_(registers_, targets_, options) {
    LoadInitialState(registers_);
    machine_.Settle();
}

std::string SimController::HandleRequest(std::string_view frame) {
    ++requests_;
    // The size test comes first: it keeps back() off an empty frame and lets the fixed fields
    // below be cut out without further tests. The minimum is 7 + 2 * 5 + 2 + 1 = 20 bytes.
    if (frame.size() < kShortestFrame || frame.back() != '\r') {
        return RefusalReply(Refusal::Malformed);
    }
    // The check code covers everything before it, prefix included: 17 of the 20 bytes of a read
    // request.
    const std::string_view checked = frame.substr(0, frame.size() - 1 - kCheckLength);
    if (CheckCode(checked) != frame.substr(checked.size(), kCheckLength)) {
        return RefusalReply(Refusal::BadCheckCode);
    }
    const std::string_view prefix = checked.substr(0, kPrefixLength);
    const bool read = prefix == kReadPrefix;
    if (!read && prefix != kWritePrefix) {
        return RefusalReply(Refusal::Malformed);
    }
    const int start = ParseAddress(checked.substr(kPrefixLength, kAddressLength));
    const int end = ParseAddress(checked.substr(kPrefixLength + kAddressLength, kAddressLength));
    if (start < 0 || end < 0) {
        return RefusalReply(Refusal::Malformed);
    }
    if (start > end) {
        return RefusalReply(Refusal::ReversedRange);
    }
    // Testing the end is enough, as start is neither negative nor above it.
    if (!SimRegisters::Contains(end)) {
        return RefusalReply(Refusal::NoSuchRegister);
    }
    const std::string_view data = checked.substr(kPrefixLength + 2 * kAddressLength);
    if (read) {
        return data.empty() ? Read(start, end) : RefusalReply(Refusal::Malformed);
    }
    // Registers 100 to 102 need 4 * 3 = 12 digits.
    if (data.size() != kWordLength * static_cast<size_t>(end - start + 1)) {
        return RefusalReply(Refusal::DataLength);
    }
    // Must come before Write, which stores as it decodes: a refused frame leaves the registers
    // unchanged.
    if (!IsHexText(data)) {
        return RefusalReply(Refusal::BadData);
    }
    return Write(start, data);
}

std::string SimController::Read(int start, int end) const {
    std::string words;
    words.reserve(kWordLength * static_cast<size_t>(end - start + 1));
    for (int address = start; address <= end; ++address) {
        words += EncodeWord(registers_.Word(address));
    }
    return ReadReply(words);
}

std::string SimController::Write(int start, std::string_view data) {
    struct Written {
        int address;
        int16_t before;
        int16_t after;
    };
    // The old values are kept because the machine tells a start from a repeated write by the
    // change from 0.
    std::vector<Written> written;
    for (size_t offset = 0; offset < data.size(); offset += kWordLength) {
        const int address = start + static_cast<int>(offset / kWordLength);
        const int16_t value = DecodeWord(data.substr(offset, kWordLength));
        written.push_back({address, registers_.Word(address), value});
        registers_.SetWord(address, value);
    }
    for (const Written& word : written) {
        if (IsApplyWord(word.address)) {
            ApplyWord(registers_, targets_, word.address, static_cast<uint16_t>(word.after));
        } else {
            machine_.CommandWritten(word.address, word.before, word.after);
        }
    }
    machine_.Settle();
    return WriteReply();
}

void SimController::Advance(std::chrono::milliseconds elapsed) {
    machine_.Advance(elapsed);
}

int16_t SimController::Register(int address) const {
    return SimRegisters::Contains(address) ? registers_.Word(address) : 0;
}

// Both halves must exist, so address 9999 gives 0.
int32_t SimController::Long(int address) const {
    return SimRegisters::Contains(address) && SimRegisters::Contains(address + 1)
               ? registers_.Long(address)
               : 0;
}

} // namespace kt70
