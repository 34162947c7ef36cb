#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The field level of settings files: bytes to fields to records of fifteen fields, without
// regard to what the records mean.
namespace kt70::settings_file {

inline constexpr int kFieldsPerRecord = 15;

/// A buffered byte source over a FILE, so that a file of any size is read in bounded memory.
/// Data beyond `limit` bytes is not read: the stream ends there as after a read error, and
/// TooLarge says so.
class ByteStream {
public:
    explicit ByteStream(std::FILE* file, size_t limit = static_cast<size_t>(-1))
        : file_(file), buffer_(1 << 16), left_(limit) {}

    /// The next byte (0..255) without taking it; -1 at the end of the data or after a read error.
    int Peek() {
        if (position_ == size_ && !Fill()) {
            return -1;
        }
        return static_cast<unsigned char>(buffer_[position_]);
    }

    void Next() {
        if (Peek() >= 0) {
            ++position_;
        }
    }

    bool Failed() const { return failed_; }
    bool TooLarge() const { return tooLarge_; }

private:
    bool Fill();

    std::FILE* file_;
    std::vector<char> buffer_;
    size_t position_ = 0;
    size_t size_ = 0;
    size_t left_; // bytes that may still be read
    bool ended_ = false;
    bool failed_ = false;
    bool tooLarge_ = false;
};

struct Field {
    std::string text;
    bool tooLong = false; // text holds only the beginning; such a field is never a value
};

using Record = std::array<Field, kFieldsPerRecord>;

/// Splits the data into fields. Commas and line ends (CR LF, LF or a lone CR) both separate
/// fields, so a record is simply the next fifteen fields wherever the lines break. Lines holding
/// nothing but blanks are skipped.
class FieldReader {
public:
    explicit FieldReader(ByteStream& in) : in_(in) {}

    /// True when nothing but blanks and line ends is left.
    bool AtEnd();

    /// False when the data ends before all fields of the record are there.
    bool ReadRecord(Record& record);

private:
    void SkipBlanks();
    void SkipLineEnd();
    void SkipBlankLines();
    bool ReadField(Field& field);

    ByteStream& in_;
    bool lineStart_ = true;
};

} // namespace kt70::settings_file
