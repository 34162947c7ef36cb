#include "SettingsFieldReader.h"

namespace kt70::settings_file {
namespace {

// Far longer than any value or keyword; longer fields are remembered as too long instead of
// being held in full.
constexpr size_t kMaxFieldLength = 4096;

bool IsBlank(int c) {
    return c == ' ' || c == '\t';
}

bool IsLineEnd(int c) {
    return c == '\r' || c == '\n';
}

bool EndsField(int c) {
    return c < 0 || c == ',' || IsLineEnd(c);
}

void Append(Field& field, int c) {
    if (field.text.size() < kMaxFieldLength) {
        field.text += static_cast<char>(c);
    } else {
        field.tooLong = true;
    }
}

} // namespace

bool ByteStream::Fill() {
    if (ended_) {
        return false;
    }
    // One byte more than may be read tells a file of exactly the limit from a longer one.
    const size_t wanted = left_ < buffer_.size() ? left_ + 1 : buffer_.size();
    size_ = std::fread(buffer_.data(), 1, wanted, file_);
    position_ = 0;
    if (size_ > left_) {
        size_ = 0;
        tooLarge_ = true;
    }
    left_ -= size_;
    if (size_ == 0) {
        ended_ = true;
        failed_ = tooLarge_ || std::ferror(file_) != 0;
        return false;
    }
    return true;
}

bool FieldReader::AtEnd() {
    SkipBlankLines();
    return in_.Peek() < 0;
}

bool FieldReader::ReadRecord(Record& record) {
    for (Field& field : record) {
        if (!ReadField(field)) {
            return false;
        }
    }
    return true;
}

void FieldReader::SkipBlanks() {
    while (IsBlank(in_.Peek())) {
        in_.Next();
    }
}

void FieldReader::SkipLineEnd() {
    int c = in_.Peek();
    in_.Next();
    if (c == '\r' && in_.Peek() == '\n') {
        in_.Next();
    }
    lineStart_ = true;
}

// Leading blanks of a field, and at the start of a line whole blank lines.
void FieldReader::SkipBlankLines() {
    SkipBlanks();
    while (lineStart_ && IsLineEnd(in_.Peek())) {
        SkipLineEnd();
        SkipBlanks();
    }
}

bool FieldReader::ReadField(Field& field) {
    SkipBlankLines();
    int c = in_.Peek();
    if (c < 0) {
        return false;
    }
    field.text.clear();
    field.tooLong = false;
    if (c == '"') {
        // The text up to the closing quote, commas included. An unclosed quote ends at the line
        // end. Whatever follows the closing quote up to the separator is dropped.
        in_.Next();
        while ((c = in_.Peek()) >= 0 && c != '"' && !IsLineEnd(c)) {
            Append(field, c);
            in_.Next();
        }
        if (c == '"') {
            in_.Next();
            while (!EndsField(in_.Peek())) {
                in_.Next();
            }
        }
    } else {
        while (!EndsField(c = in_.Peek())) {
            Append(field, c);
            in_.Next();
        }
        while (!field.text.empty() && IsBlank(field.text.back())) {
            field.text.pop_back();
        }
    }
    c = in_.Peek();
    if (c == ',') {
        in_.Next();
        lineStart_ = false;
    } else if (IsLineEnd(c)) {
        SkipLineEnd();
    }
    return true;
}

} // namespace kt70::settings_file
