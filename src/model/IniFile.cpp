#include "IniFile.h"

#include "AtomicFile.h"
#include "RegularFile.h"
#include "TextEncoding.h"

#include <algorithm>
#include <vector>

namespace kt70 {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The form in which names are compared: without surrounding blanks, ASCII letters in lower case.
std::string NameKey(std::string_view name) {
    std::string key(Trim(name));
    std::transform(key.begin(), key.end(), key.begin(), LowerAscii);
    return key;
}

bool SameName(std::string_view a, std::string_view b) {
    return NameKey(a) == NameKey(b);
}

// One line of an INI text, without its line end.
struct LineContent {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    std::string_view name; // section or key name as written, untrimmed
    size_t valueStart = 0; // Key: offset of the value (just after the first '=')
};

LineContent Classify(std::string_view line) {
    LineContent content;
    std::string_view body = Trim(line);
    if (body.starts_with(';')) {
        return content;
    }
    if (body.starts_with('[')) {
        // A header without its ']' still opens a section, so the keys under it are never taken
        // for keys of the section before.
        body.remove_prefix(1);
        content.kind = LineContent::Kind::Section;
        content.name = body.substr(0, body.find(']'));
        return content;
    }
    size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
        content.kind = LineContent::Kind::Key;
        content.name = line.substr(0, equals);
        content.valueStart = equals + 1;
    }
    return content;
}

// Where a line lies in the text: [begin, contentEnd) is the line, [contentEnd, end) its line end
// (LF, CR LF, or nothing for a last line without one).
struct LineSpan {
    size_t begin;
    size_t contentEnd;
    size_t end;
};

// A leading UTF-8 byte order mark is not part of the first line.
std::vector<LineSpan> SplitLines(std::string_view text) {
    std::vector<LineSpan> lines;
    size_t begin = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (begin < text.size()) {
        size_t newline = text.find('\n', begin);
        size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        size_t contentEnd = newline == std::string_view::npos ? text.size() : newline;
        if (contentEnd > begin && text[contentEnd - 1] == '\r') {
            --contentEnd;
        }
        lines.push_back({begin, contentEnd, end});
        begin = end;
    }
    return lines;
}

// The whole file, or nothing when it cannot be read; missing tells a file that does not exist
// from one that exists but cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path, size_t maxBytes,
                                         bool* missing = nullptr) {
    ReadProblem problem = ReadProblem::None;
    std::optional<std::string> bytes = ReadRegularFile(path, maxBytes, &problem);
    if (missing != nullptr) {
        *missing = problem == ReadProblem::Missing;
    }
    return bytes;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
    std::string_view sectionName = Trim(section);
    std::string_view keyName = Trim(key);
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        return false;
    }
    if (sectionName.empty() || sectionName.find(']') != sectionName.npos) {
        return false;
    }
    return !keyName.empty() && keyName.find('=') == keyName.npos && !keyName.starts_with(';') &&
           !keyName.starts_with('[');
}

// text with key in section set to value; see WriteIniValue.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    size_t firstNewline = text.find('\n');
    std::string_view lineEnd =
        (firstNewline != text.npos && firstNewline > 0 && text[firstNewline - 1] == '\r') ? "\r\n"
                                                                                          : "\n";
    std::vector<LineSpan> lines = SplitLines(text);
    bool inSection = false;
    std::optional<size_t> insertAfter; // last key line of the section, or its header
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineSpan& span = lines[i];
        std::string_view line = text.substr(span.begin, span.contentEnd - span.begin);
        LineContent content = Classify(line);
        if (content.kind == LineContent::Kind::Section) {
            if (inSection) {
                break;
            }
            if (!insertAfter && SameName(content.name, section)) {
                inSection = true;
                insertAfter = i;
            }
        } else if (inSection && content.kind == LineContent::Kind::Key) {
            if (SameName(content.name, key)) {
                // Keep the key as the file spells it; only the value changes.
                std::string result(text.substr(0, span.begin + content.valueStart));
                result += value;
                result += text.substr(span.contentEnd);
                return result;
            }
            insertAfter = i;
        }
    }

    std::string added;
    size_t position = text.size();
    if (insertAfter) {
        const LineSpan& span = lines[*insertAfter];
        position = span.end;
        if (span.end == span.contentEnd) {
            added += lineEnd; // the section's last line was the file's unterminated last line
        }
    } else {
        if (!text.empty() && text.back() != '\n') {
            added += lineEnd;
        }
        added += '[';
        added += section;
        added += ']';
        added += lineEnd;
    }
    added += key;
    added += '=';
    added += value;
    added += lineEnd;

    std::string result(text.substr(0, position));
    result += added;
    result += text.substr(position);
    return result;
}

} // namespace

IniDocument::IniDocument(std::string_view text) {
    Section* current = nullptr; // null before the first section and inside a repeated one
    for (const LineSpan& span : SplitLines(text)) {
        std::string_view line = text.substr(span.begin, span.contentEnd - span.begin);
        LineContent content = Classify(line);
        if (content.kind == LineContent::Kind::Section) {
            auto [section, added] = sections_.try_emplace(NameKey(content.name));
            current = added ? &section->second : nullptr;
        } else if (content.kind == LineContent::Kind::Key && current != nullptr) {
            current->try_emplace(NameKey(content.name), line.substr(content.valueStart));
        }
    }
}

std::optional<IniDocument> IniDocument::Load(const std::string& path, size_t maxBytes) {
    std::optional<std::string> bytes = ReadFileBytes(path, maxBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return IniDocument(DecodeTextFile(std::move(*bytes)));
}

std::string IniDocument::Value(std::string_view section, std::string_view key, size_t room) const {
    return Find(section, key, room).value_or(std::string());
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key,
                                             size_t room) const {
    auto found = sections_.find(NameKey(section));
    if (found == sections_.end()) {
        return std::nullopt;
    }
    auto entry = found->second.find(NameKey(key));
    if (entry == found->second.end()) {
        return std::nullopt;
    }
    return room == kWholeValue ? entry->second : CutToCharacters(entry->second, room);
}

std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key,
                         size_t room) {
    std::optional<IniDocument> document = IniDocument::Load(path);
    return document ? document->Value(section, key, room) : std::string();
}

bool WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value) {
    if (!IsWritable(section, key, value)) {
        return false;
    }
    bool missing = false;
    std::optional<std::string> bytes = ReadFileBytes(path, kMaxIniFileBytes, &missing);
    if (!bytes && !missing) {
        return false; // never replace a file that exists but could not be read
    }
    return ReplaceFileAtomically(path,
                                 WithValue(bytes.value_or(std::string()), section, key, value));
}

std::string QuoteIniValue(std::string_view value) {
    const bool needsQuotes =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"');
    if (!needsQuotes) {
        return std::string(value);
    }
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted += value;
    quoted += '"';
    return quoted;
}

std::string UnquoteIniValue(std::string_view value) {
    std::string_view text = Trim(value);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

} // namespace kt70
