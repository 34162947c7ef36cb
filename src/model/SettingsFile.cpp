#include "SettingsFile.h"

#include "DecimalNumber.h"
#include "NumberText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kt70 {
namespace {

constexpr int kFieldsPerRecord = 15;
constexpr int kMaxRecords = 1000; // after the identification record
constexpr const char* kTitleSuffix = " - BrivonKT70";

bool Fail(std::string* reason, std::string text) {
    if (reason != nullptr) {
        *reason = std::move(text);
    }
    return false;
}

std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// ---------------------------------------------------------------------------------------------
// Writing

// Collects one record's fields and pads it to 15 with zeros.
class RecordWriter {
public:
    explicit RecordWriter(std::string& out) : out_(out) {}

    void Text(std::string_view text) {
        Separate();
        out_ += '"';
        out_ += text;
        out_ += '"';
    }

    void Int(int value) {
        Separate();
        out_ += std::to_string(value);
    }

    void Float(float value) {
        Separate();
        auto decimal = DecimalNumber::FromFloat(value);
        if (!decimal) {
            valid_ = false; // "inf" or "nan" could never be read back
            return;
        }
        out_ += decimal->ToShortText();
    }

    void End() {
        while (fields_ < kFieldsPerRecord) {
            Int(0);
        }
        out_ += "\r\n";
        fields_ = 0;
    }

    bool Valid() const { return valid_; }

private:
    void Separate() {
        if (fields_++ > 0) {
            out_ += ',';
        }
    }

    std::string& out_;
    int fields_ = 0;
    bool valid_ = true;
};

template <typename T, size_t N> void Ints(RecordWriter& record, const std::array<T, N>& values) {
    for (T value : values) {
        record.Int(value);
    }
}

template <size_t N> void Floats(RecordWriter& record, const std::array<float, N>& values) {
    for (float value : values) {
        record.Float(value);
    }
}

std::optional<std::string> SettingsText(const ParameterSet& set) {
    std::string text;
    RecordWriter record(text);
    record.Text("FILE");
    record.Text(kSettingsFileId);
    record.End();
    const std::pair<const char*, int16_t> singles[] = {
        {"TYPE", set.Type}, {"TEMP", set.Temp}, {"OUTPUT", set.Output}};
    for (const auto& [keyword, value] : singles) {
        record.Text(keyword);
        record.Int(value);
        record.End();
    }
    record.Text("BZ");
    Ints(record, set.BZ);
    record.End();
    record.Text("DISP");
    record.Int(set.Disp);
    record.End();
    record.Text("WARNSET");
    Floats(record, set.WarnSet);
    record.End();
    record.Text("ALLTIME");
    Floats(record, set.AllTime);
    record.End();
    for (int type = 0; type < kTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            record.Text("PRATE");
            record.Int(type);
            record.Int(ch);
            Ints(record, set.PRate[type][ch]);
            record.End();
        }
    }
    for (int type = 0; type < kTypes; ++type) {
        for (int ch = 0; ch < kChannels; ++ch) {
            record.Text("PTIME");
            record.Int(type);
            record.Int(ch);
            Floats(record, set.PTime[type][ch]);
            record.End();
        }
    }
    if (!record.Valid()) {
        return std::nullopt;
    }
    return text;
}

// The permissions a newly created file gets: 0666 less the process's umask. The umask is read
// from /proc so that it need not be changed, even for a moment, to be learnt.
mode_t NewFileMode() {
    mode_t mask = 0;
    bool known = false;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                known = true;
                break;
            }
        }
        std::fclose(status);
    }
    if (!known) {
        mask = umask(022);
        umask(mask);
    }
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& data) {
    const char* next = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Replaces path with data so that the file is either the old one or the complete new one,
// whatever happens on the way.
bool ReplaceFile(const std::string& path, const std::string& data, std::string* reason) {
    // Saving through a symbolic link updates the file it points to, as a plain overwrite would,
    // instead of replacing the link.
    std::string target = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : NewFileMode();

    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    if (folder.empty()) {
        folder = "/";
    }
    std::string temporary = folder + "/.BrivonKT70-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return Fail(reason, ErrnoText("cannot create a temporary file in", folder));
    }

    const char* failure = nullptr;
    if (!WriteAll(fd, data)) {
        failure = "cannot write";
    } else if (::fsync(fd) != 0) {
        failure = "cannot flush";
    } else if (::fchmod(fd, mode) != 0) {
        failure = "cannot set the permissions of";
    }
    if (failure != nullptr) {
        std::string text = ErrnoText(failure, temporary);
        ::close(fd);
        ::unlink(temporary.c_str());
        return Fail(reason, text);
    }
    if (::close(fd) != 0) {
        std::string text = ErrnoText("cannot close", temporary);
        ::unlink(temporary.c_str());
        return Fail(reason, text);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        std::string text = ErrnoText("cannot replace", target);
        ::unlink(temporary.c_str());
        return Fail(reason, text);
    }
    // Make the rename itself durable. The new file is already in place, so a folder that cannot
    // be synced (some file systems refuse) does not make the save fail.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

// A buffered byte source over a FILE, so that a file of any size is read in bounded memory.
class ByteStream {
public:
    explicit ByteStream(std::FILE* file) : file_(file), buffer_(1 << 16) {}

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

private:
    bool Fill() {
        if (ended_) {
            return false;
        }
        size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        position_ = 0;
        if (size_ == 0) {
            ended_ = true;
            failed_ = std::ferror(file_) != 0;
            return false;
        }
        return true;
    }

    std::FILE* file_;
    std::vector<char> buffer_;
    size_t position_ = 0;
    size_t size_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

struct Field {
    std::string text;
    bool tooLong = false; // text holds only the beginning; such a field is never a value
};

using Record = std::array<Field, kFieldsPerRecord>;

// Splits the data into fields. Commas and line ends (CR LF, LF or a lone CR) both separate
// fields, so a record is simply the next fifteen fields wherever the lines break. Lines holding
// nothing but blanks are skipped.
class FieldReader {
public:
    explicit FieldReader(ByteStream& in) : in_(in) {}

    /// True when nothing but blanks and line ends is left.
    bool AtEnd() {
        SkipBlankLines();
        return in_.Peek() < 0;
    }

    /// False when the data ends before all fields of the record are there.
    bool ReadRecord(Record& record) {
        for (Field& field : record) {
            if (!ReadField(field)) {
                return false;
            }
        }
        return true;
    }

private:
    // Far longer than any value or keyword; longer fields are remembered as too long instead of
    // being held in full.
    static constexpr size_t kMaxFieldLength = 4096;

    static bool IsBlank(int c) { return c == ' ' || c == '\t'; }
    static bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }
    static bool EndsField(int c) { return c < 0 || c == ',' || IsLineEnd(c); }

    void SkipBlanks() {
        while (IsBlank(in_.Peek())) {
            in_.Next();
        }
    }

    void SkipLineEnd() {
        int c = in_.Peek();
        in_.Next();
        if (c == '\r' && in_.Peek() == '\n') {
            in_.Next();
        }
        lineStart_ = true;
    }

    // Leading blanks of a field, and at the start of a line whole blank lines.
    void SkipBlankLines() {
        SkipBlanks();
        while (lineStart_ && IsLineEnd(in_.Peek())) {
            SkipLineEnd();
            SkipBlanks();
        }
    }

    static void Append(Field& field, int c) {
        if (field.text.size() < kMaxFieldLength) {
            field.text += static_cast<char>(c);
        } else {
            field.tooLong = true;
        }
    }

    bool ReadField(Field& field) {
        SkipBlankLines();
        int c = in_.Peek();
        if (c < 0) {
            return false;
        }
        field.text.clear();
        field.tooLong = false;
        if (c == '"') {
            // The text up to the closing quote, commas included. An unclosed quote ends at the
            // line end. Whatever follows the closing quote up to the separator is dropped.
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

    ByteStream& in_;
    bool lineStart_ = true;
};

// An empty field counts as 0; anything else must be a number as a whole.
std::optional<double> FieldNumber(const Field& field) {
    if (field.tooLong) {
        return std::nullopt;
    }
    if (field.text.empty()) {
        return 0.0;
    }
    return ParseNumber(field.text);
}

std::optional<int16_t> FieldInt16(const Field& field) {
    auto number = FieldNumber(field);
    return number ? ToInt16(*number) : std::nullopt;
}

// The float32 nearest to the field's decimal value. The text is converted directly, not through
// a double, so that no value is rounded twice. Too large for a float32 fails; too small gives 0.
std::optional<float> FieldFloat(const Field& field) {
    auto number = FieldNumber(field);
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    std::string_view text = field.text;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    float value = 0.0f;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (std::fabs(*number) >= 1.0) {
            return std::nullopt;
        }
        value = 0.0f;
    } else if (error != std::errc{}) {
        // Not expected after ParseNumber accepted the text; fall back to its value.
        if (std::fabs(*number) > std::numeric_limits<float>::max()) {
            return std::nullopt;
        }
        value = static_cast<float>(*number);
    }
    (void)end;
    return value == 0.0f ? 0.0f : value; // no negative zero
}

// Takes fields [first, first + N) of the record into values; values before a bad field are kept.
template <typename T, size_t N, typename Convert>
bool TakeValues(const Record& record, int first, std::array<T, N>& values, Convert convert,
                std::string& why) {
    for (size_t i = 0; i < N; ++i) {
        auto value = convert(record[first + i]);
        if (!value) {
            why = "field " + std::to_string(first + i + 1) + " is not a number that fits";
            return false;
        }
        values[i] = *value;
    }
    return true;
}

bool TakeInt(const Record& record, int index, int16_t& value, std::string& why) {
    std::array<int16_t, 1> one{};
    if (!TakeValues(record, index, one, FieldInt16, why)) {
        return false;
    }
    value = one[0];
    return true;
}

// The TYPE and CH indices of a pattern record; nullopt in `pattern` when they are out of range
// and the record is to be skipped.
bool PatternIndices(const Record& record, std::optional<std::pair<int, int>>& pattern,
                    std::string& why) {
    int16_t type = 0;
    int16_t ch = 0;
    if (!TakeInt(record, 1, type, why) || !TakeInt(record, 2, ch, why)) {
        return false;
    }
    pattern.reset();
    if (type >= 0 && type < kTypes && ch >= 0 && ch < kChannels) {
        pattern.emplace(type, ch);
    }
    return true;
}

// Acts on one record after the identification. Unknown keywords are skipped.
bool ApplyRecord(const Record& record, ParameterSet& set, std::string& why) {
    const std::string& keyword = record[0].text;
    if (keyword == "TYPE") {
        return TakeInt(record, 1, set.Type, why);
    }
    if (keyword == "TEMP") {
        return TakeInt(record, 1, set.Temp, why);
    }
    if (keyword == "OUTPUT") {
        return TakeInt(record, 1, set.Output, why);
    }
    if (keyword == "DISP") {
        return TakeInt(record, 1, set.Disp, why);
    }
    if (keyword == "BZ") {
        return TakeValues(record, 1, set.BZ, FieldInt16, why);
    }
    if (keyword == "WARNSET") {
        return TakeValues(record, 1, set.WarnSet, FieldFloat, why);
    }
    if (keyword == "ALLTIME") {
        return TakeValues(record, 1, set.AllTime, FieldFloat, why);
    }
    if (keyword == "PRATE" || keyword == "PTIME") {
        std::optional<std::pair<int, int>> pattern;
        if (!PatternIndices(record, pattern, why)) {
            return false;
        }
        if (!pattern) {
            return true;
        }
        auto [type, ch] = *pattern;
        return keyword == "PRATE" ? TakeValues(record, 3, set.PRate[type][ch], FieldInt16, why)
                                  : TakeValues(record, 3, set.PTime[type][ch], FieldFloat, why);
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool WriteSettingsFile(const ParameterSet& set, const std::string& path, std::string* reason) {
    auto text = SettingsText(set);
    if (!text) {
        return Fail(reason, "a value to save is not a finite number");
    }
    return ReplaceFile(path, *text, reason);
}

bool ReadSettingsFile(ParameterSet& set, const std::string& path, std::string* reason) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        return Fail(reason, ErrnoText("cannot open", path));
    }
    ByteStream in(file.get());
    FieldReader reader(in);
    // A read error looks like the end of the data to the reader; it must never pass as a
    // complete file, nor be reported as a broken one.
    auto failed = [&](const std::string& what) {
        return Fail(reason, in.Failed() ? "cannot read " + path : path + ": " + what);
    };
    auto succeeded = [&] { return in.Failed() ? failed("") : true; };

    Record record;
    if (!reader.ReadRecord(record)) {
        return failed("the identification record is incomplete");
    }
    if (record[1].tooLong || record[1].text != kSettingsFileId) {
        return failed("not a settings file");
    }
    for (int number = 2; number <= kMaxRecords + 1; ++number) {
        if (reader.AtEnd()) {
            return succeeded();
        }
        if (!reader.ReadRecord(record)) {
            return failed("the file ends inside record " + std::to_string(number));
        }
        std::string why;
        if (!ApplyRecord(record, set, why)) {
            return failed("record " + std::to_string(number) + ": " + why);
        }
    }
    if (!reader.AtEnd()) {
        return failed("more than " + std::to_string(kMaxRecords) +
                      " records after the identification");
    }
    return succeeded();
}

std::string FileNamePart(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
}

bool SettingsDocument::SaveSettingsFile(const std::string& path) {
    std::string reason;
    if (!WriteSettingsFile(model_.WorkingSet, path, &reason)) {
        Failed(SettingsFileFailure::SaveFailed, reason);
        return false;
    }
    Succeeded(path);
    return true;
}

bool SettingsDocument::LoadSettingsFile(const std::string& path) {
    std::string reason;
    if (!ReadSettingsFile(model_.WorkingSet, path, &reason)) {
        Failed(SettingsFileFailure::OpenFailed, reason);
        return false;
    }
    Succeeded(path);
    return true;
}

void SettingsDocument::Succeeded(const std::string& path) {
    currentFile_ = path;
    if (OnTitleChanged) {
        OnTitleChanged(FileNamePart(path) + kTitleSuffix);
    }
}

void SettingsDocument::Failed(SettingsFileFailure failure, const std::string& reason) {
    if (OnFailure) {
        OnFailure(failure, reason);
    }
}

} // namespace kt70
