/*
 * Cuts a client's incoming bytes into lines and holds its outgoing lines until they are written,
 * each under a size limit. A false from Add or Push tells the caller that the limit was passed.
 */
#include "ClientBuffers.h"

namespace kt70 {

bool InputLines::Add(std::string_view bytes) {
    // A line longer than the limit is refused as soon as it is, not after it has all come.
    for (const char c : bytes) {
        current_ = c == '\n' ? 0 : current_ + 1;
        // The count includes a carriage return. On false these bytes are not stored though
        // current_ has moved on, so the object is not to be used further.
        if (current_ > maxLine_) {
            return false;
        }
    }
    pending_.append(bytes);
    return true;
}

bool InputLines::Next(std::string& line) {
    const size_t end = pending_.find('\n');
    if (end == std::string::npos) {
        return false;
    }
    line.assign(pending_, 0, end);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    pending_.erase(0, end + 1);
    return true;
}

bool OutputQueue::Push(std::string_view line) {
    // The extra 1 is the line break: with a limit of 10 and 4 bytes waiting, a 5-byte line fits
    // and a 6-byte one does not.
    if (bytes_ + line.size() + 1 > maxBytes_) {
        return false;
    }
    std::string text(line);
    text += '\n';
    bytes_ += text.size();
    lines_.push_back(std::move(text));
    return true;
}

std::string_view OutputQueue::Front() const {
    if (lines_.empty()) {
        return {};
    }
    return std::string_view(lines_.front()).substr(offset_);
}

// A write may end inside a line or span several; offset_ remembers the part of the front line
// already sent.
void OutputQueue::Consume(size_t count) {
    while (count > 0 && !lines_.empty()) {
        const size_t left = lines_.front().size() - offset_;
        const size_t taken = count < left ? count : left;
        offset_ += taken;
        bytes_ -= taken;
        count -= taken;
        if (offset_ == lines_.front().size()) {
            lines_.pop_front();
            offset_ = 0;
        }
    }
}

} // namespace kt70
