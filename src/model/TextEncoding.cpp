#include "TextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace kt70 {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at the start of bytes, 0 when it is malformed.
size_t SequenceLength(std::string_view bytes) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = at(0);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    // The smallest and largest second byte keep out overlong forms, surrogates and values
    // above U+10FFFF.
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            secondMin = 0xA0;
        } else if (lead == 0xED) {
            secondMax = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            secondMin = 0x90;
        } else if (lead == 0xF4) {
            secondMax = 0x8F;
        }
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < secondMin || at(1) > secondMax) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (!IsContinuation(at(i))) {
            return 0;
        }
    }
    return length;
}

// UTF-8 that may contain malformed bytes: every malformed byte becomes U+FFFD.
std::string RepairUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        size_t length = SequenceLength(bytes);
        if (length == 0) {
            text += kReplacement;
            length = 1;
        } else {
            text += bytes.substr(0, length);
        }
        bytes.remove_prefix(length);
    }
    return text;
}

// Shift_JIS (code page 932) to UTF-8. A byte that does not start a valid character becomes
// U+FFFD and decoding goes on with the next byte.
std::string DecodeShiftJis(std::string_view bytes) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter only ASCII can be trusted.
        std::string text;
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80) {
                text += c;
            } else {
                text += kReplacement;
            }
        }
        return text;
    }
    std::string text;
    char buffer[1024];
    // iconv's interface takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        text.append(buffer, static_cast<size_t>(out - buffer));
        if (result != static_cast<size_t>(-1) || errno == E2BIG) {
            continue;
        }
        // EILSEQ: a byte that starts no character; EINVAL: a character cut off by the end.
        text += kReplacement;
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    return text;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        size_t length = SequenceLength(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

std::string DecodeTextFile(std::string bytes) {
    if (std::string_view(bytes).starts_with(kByteOrderMark)) {
        std::string_view text = std::string_view(bytes).substr(kByteOrderMark.size());
        return IsValidUtf8(text) ? std::string(text) : RepairUtf8(text);
    }
    if (IsValidUtf8(bytes)) {
        return bytes;
    }
    return DecodeShiftJis(bytes);
}

std::string CutToCharacters(std::string_view utf8, size_t count) {
    if (count == 0) {
        return {};
    }
    size_t characters = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(utf8[i]))) {
            if (characters == count) {
                return std::string(utf8.substr(0, i));
            }
            ++characters;
        }
    }
    return std::string(utf8);
}

size_t CountCharacters(std::string_view utf8) {
    size_t characters = 0;
    for (char c : utf8) {
        if (!IsContinuation(static_cast<unsigned char>(c))) {
            ++characters;
        }
    }
    return characters;
}

} // namespace kt70
