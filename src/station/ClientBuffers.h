#pragma once

// The bounded buffers of one client: what came in, cut into lines, and what waits to go out.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kt70 {

class InputLines {
public:
    explicit InputLines(size_t maxLine) : maxLine_(maxLine) {}
    /// Adds what was read. False once a line has grown beyond the limit (its line break not in
    /// sight): the client is to be dropped.
    bool Add(std::string_view bytes);
    /// Takes the next complete line (without its line break and a carriage return before it);
    /// false when none is complete.
    bool Next(std::string& line);

private:
    size_t maxLine_;
    std::string pending_;
    size_t current_ = 0; ///< length of the line still coming
};

class OutputQueue {
public:
    explicit OutputQueue(size_t maxBytes) : maxBytes_(maxBytes) {}
    /// Queues the line and its line break; false (nothing queued) when it would pass the limit.
    bool Push(std::string_view line);
    bool Empty() const { return bytes_ == 0; }
    /// The bytes to write next.
    std::string_view Front() const;
    /// `count` bytes of the front were written.
    void Consume(size_t count);

private:
    size_t maxBytes_;
    size_t bytes_ = 0;
    size_t offset_ = 0; ///< written part of the front line
    std::deque<std::string> lines_;
};

} // namespace kt70
