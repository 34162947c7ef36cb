/*
 * Converts a ParameterSet to and from comma-separated text records and ties both directions to the
 * model's WorkingSet. Saving builds the whole text in memory through RecordWriter and passes it to
 * ReplaceFileAtomically only when every float could be written. Loading opens the file with
 * OpenRegularFile, pulls records through ByteStream and FieldReader, and lets ApplyRecord store
 * each one by its keyword directly in the caller's set. SettingsDocument calls these two functions
 * and, after a success, updates the current path, the origin and the title together.
 */
#include "SettingsFile.h"

#include "AtomicFile.h"
#include "DecimalNumber.h"
#include "NumberText.h"
#include "RegularFile.h"
#include "SettingsFieldReader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unistd.h>

namespace kt70 {
namespace {

using settings_file::ByteStream;
using settings_file::Field;
using settings_file::FieldReader;
using settings_file::kFieldsPerRecord;
using settings_file::Record;

constexpr int kMaxRecords = 1000; // after the identification record
constexpr const char* kTitleSuffix = " - BrivonKT70";

// The result is false in every case, so a caller can report and return in one statement; a null
// reason just drops the text.
bool Fail(std::string* reason, std::string text) {
    if (reason != nullptr) {
        *reason = std::move(text);
    }
    return false;
}

// Reads errno, so it has to run before any other call that may change it.
std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// ---------------------------------------------------------------------------------------------
// Writing

// Collects one record's fields and pads it to 15 with zeros.
class RecordWriter {
public:
    explicit RecordWriter(std::string& out) : out_(out) {}

    // Writes the text as it is, without escaping. It must hold no quote or line end, since
    // FieldReader would end the field there.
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
            // The field stays empty after its comma, which does no harm because SettingsText
            // discards the whole text once valid_ is false.
            valid_ = false; // "inf" or "nan" could never be read back
            return;
        }
        out_ += decimal->ToShortText();
    }

    // A TYPE record has two fields of its own and gets 13 zeros. The padding matters because the
    // reader counts fields, not lines: a short record would take its missing fields from the next
    // one.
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
        // The comma goes before every field but the first, so no record ends in one. End resets
        // the count for the next record.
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
    // The two indices fill fields 2 and 3, so the values begin at field 4, which is index 3 when
    // ApplyRecord takes them back.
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
    // One check at the end is enough, as valid_ never returns to true.
    if (!record.Valid()) {
        return std::nullopt;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Reading

// An empty field counts as 0; anything else must be a number as a whole.
std::optional<double> FieldNumber(const Field& field) {
    // Checked before parsing, because the beginning that was kept could pass for a number by
    // itself.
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
    // This first pass settles whether the text is a number at all; its double is later used only
    // to judge magnitude or as a fallback.
    auto number = FieldNumber(field);
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    std::string_view text = field.text;
    // std::from_chars accepts neither leading blanks nor a plus sign: " +1.5" has to become "1.5"
    // first.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    float value = 0.0f;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars reports the same error for both directions, so the double tells them apart:
        // 1e39 fails here, while 1e-50 becomes 0.
        if (std::fabs(*number) >= 1.0) {
            return std::nullopt;
        }
        value = 0.0f;
    } else if (error != std::errc{}) {
        // Not expected after ParseNumber accepted the text; fall back to its value.
        if (std::fabs(*number) > std::numeric_limits<float>::max()) {
            return std::nullopt;
        }
        // An empty field also arrives here: from_chars finds no digits in it, and the 0.0 from
        // FieldNumber becomes the value.
        value = static_cast<float>(*number);
    }
    (void)end;
    return value == 0.0f ? 0.0f : value; // no negative zero
}

// Takes fields [first, first + N) of the record into values; values before a bad field are kept.
template <typename T, size_t N, typename Convert>
bool TakeValues(const Record& record, int first, std::array<T, N>& values, Convert convert,
                std::string& why) {
    // The caller must keep first + N within the record's 15 fields. Messages count fields from 1,
    // so a bad value at index 3 is reported as field 4.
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
    // Goes through a one-element array to share TakeValues and its message; value is assigned only
    // after the conversion succeeded.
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
    // An index that is no number fails the load, whereas a numeric one outside the table, such as
    // -1, only leaves pattern empty.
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
        // Returns before the value fields are looked at, so even unreadable values in such a
        // record do not stop the load.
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
    return ReplaceFileAtomically(path, *text, reason);
}

bool ReadSettingsFile(ParameterSet& set, const std::string& path, std::string* reason) {
    const int fd = OpenRegularFile(path, kMaxSettingsFileBytes, nullptr, reason);
    if (fd < 0) {
        return false;
    }
    // Once fdopen succeeds, the stream owns the descriptor and FileCloser closes both. If it
    // fails, the descriptor is still ours and is closed by hand.
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        // The text is built before close, which may overwrite errno.
        const std::string text = ErrnoText("cannot read", path);
        ::close(fd);
        return Fail(reason, text);
    }
    // OpenRegularFile has already checked the size; the same limit here catches a file that grows
    // afterwards.
    ByteStream in(file.get(), kMaxSettingsFileBytes);
    FieldReader reader(in);
    // A read error looks like the end of the data to the reader; it must never pass as a
    // complete file, nor be reported as a broken one.
    auto failed = [&](const std::string& what) {
        // Asked first because the stream sets Failed() in this case too, and the general message
        // would hide the cause.
        if (in.TooLarge()) {
            return Fail(reason, "cannot read " + path + ": it grew past " +
                                    std::to_string(kMaxSettingsFileBytes) +
                                    " bytes while being read");
        }
        return Fail(reason, in.Failed() ? "cannot read " + path : path + ": " + what);
    };
    // The empty text is never shown: when Failed() is true, failed picks one of its two read
    // messages.
    auto succeeded = [&] { return in.Failed() ? failed("") : true; };

    Record record;
    if (!reader.ReadRecord(record)) {
        return failed("the identification record is incomplete");
    }
    // Only the second field decides; the keyword in front of it is not compared.
    if (record[1].tooLong || record[1].text != kSettingsFileId) {
        return failed("not a settings file");
    }
    // Numbers match the record's place in the file, with the identification as record 1, so the
    // last one accepted is 1001.
    for (int number = 2; number <= kMaxRecords + 1; ++number) {
        if (reader.AtEnd()) {
            return succeeded();
        }
        // AtEnd has just found data, so running out here means the record was begun but not
        // completed.
        if (!reader.ReadRecord(record)) {
            return failed("the file ends inside record " + std::to_string(number));
        }
        std::string why;
        if (!ApplyRecord(record, set, why)) {
            return failed("record " + std::to_string(number) + ": " + why);
        }
    }
    // After exactly 1000 records the loop ends without having looked further. Trailing blank lines
    // still pass here; anything else is one record too many.
    if (!reader.AtEnd()) {
        return failed("more than " + std::to_string(kMaxRecords) +
                      " records after the identification");
    }
    return succeeded();
}

std::string FileNamePart(std::string_view path) {
    // "/data/a.bk7" gives "a.bk7"; a path that ends in a slash gives an empty string.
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

// The path and origin are set before the callback runs, so a title handler that looks at them sees
// the new state.
void SettingsDocument::Succeeded(const std::string& path) {
    currentFile_ = path;
    // What was saved is the file's now, as much as what was loaded.
    model_.Origin = SetOrigin::File;
    if (OnTitleChanged) {
        OnTitleChanged(FileNamePart(path) + kTitleSuffix);
    }
}

void SettingsDocument::Failed(SettingsFileFailure failure, const std::string& reason) {
    // Calling an empty std::function would throw, so an owner may leave the callback unset.
    if (OnFailure) {
        OnFailure(failure, reason);
    }
}

} // namespace kt70
