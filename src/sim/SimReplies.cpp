/*
 * Each reply is a fixed prefix plus its payload, closed by one shared helper.
 */
#include "SimReplies.h"

#include "comm/FrameCodec.h"

#include <utility>

namespace kt70 {
namespace {

// The CR is appended after the check code is computed, so the code does not cover it.
std::string Finish(std::string text) {
    text += CheckCode(text);
    text += '\r';
    return text;
}

} // namespace

std::string RefusalReply(Refusal why) {
    const int code = static_cast<int>(why);
    std::string text = "<02!";
    // Refusal 9 becomes "09".
    text += static_cast<char>('0' + code / 10 % 10);
    text += static_cast<char>('0' + code % 10);
    return Finish(std::move(text));
}

std::string ReadReply(std::string_view encodedWords) {
    std::string text = "<02$RD";
    text.append(encodedWords);
    return Finish(std::move(text));
}

std::string WriteReply() {
    return Finish("<02$WD");
}

} // namespace kt70
