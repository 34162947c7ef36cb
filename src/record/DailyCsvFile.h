#pragma once

#include "RecordTime.h"

#include <string>
#include <vector>

namespace kt70 {

/// A CSV file per local day in a folder, "<folder>/<prefix>-YYYYMMDD.csv", that rows are
/// appended to: each row reaches the file in one write, a new or empty file gets the header
/// first. The file is opened for every row, so a day change starts the next day's file, and a
/// file or folder removed meanwhile is noticed instead of written into the void. Each append
/// holds the file's exclusive lock (flock), so processes appending to one file at the same time
/// never write the header twice nor leave a row in pieces.
class DailyCsvFile {
public:
    DailyCsvFile(std::string prefix, std::string header);

    /// The start of the file names; the next row goes to the files it names.
    void SetPrefix(std::string prefix) { prefix_ = std::move(prefix); }

    /// The folder; created with its parents by Prepare.
    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    const std::string& Folder() const { return folder_; }

    /// Creates the folder when it is missing. False with a reason when it cannot be made or
    /// something else stands in its place.
    bool Prepare(std::string* reason);

    /// The file the rows of `time`'s day go to.
    std::string PathFor(WallClock::time_point time) const;

    /// Appends one row (without its line break) to the file of `time`'s day. A write that does
    /// not take the whole row (a full disk) is taken back, so the file never ends in half a row.
    /// Waits for another writer's lock a short while (it holds it for one row), not for one
    /// that keeps it. False with a reason naming the file when the row is not in the file.
    bool Append(WallClock::time_point time, const std::string& row, std::string* reason);

private:
    std::string prefix_;
    std::string header_;
    std::string folder_;
};

/// `name` as a part of a file name that keeps apart what it names: ASCII letters, digits, "."
/// and "_" and the bytes of non-ASCII UTF-8 text stay, every other byte becomes "%XX" (so no
/// "/" leads into another folder, and no "-" joins the name to the parts around it); an empty
/// name is "%". Different names never give the same part: "COM1" stays "COM1", "line 3/A" is
/// "line%203%2FA".
std::string EncodedFileNamePart(const std::string& name);

/// One CSV field: as it is when it holds no comma, quote or line break, else quoted with its
/// quotes doubled.
std::string CsvField(const std::string& text);

/// The fields of one CSV line as CsvField writes them.
std::vector<std::string> SplitCsvLine(const std::string& line);

} // namespace kt70
