// The watch's log file: one row per sample, the same from the window and
// the command line.
//
//   time,ch1,ch2,ch3,ch4,ch5,ch6,ch7,ch8,module
//   2026-12-15T09:30:00.250+01:00,23.5,NaN,24.1,,...
//
// Times in ISO 8601 local time with milliseconds and the UTC offset;
// degrees with "." in every locale; "NaN" where the module sent its sensor
// fault, and an empty cell where no answer brought a value. Neither is a
// temperature to any reader: strtod, Qt, Python, pandas and R read "NaN"
// as not-a-number, spreadsheets as text that sums and means leave out, and
// the columns stay those of the files written before, where both were
// empty. A file that exists is appended to, and gets
// the header only when it is empty; one that holds anything else than a
// log beginning with that header is refused and left as it is. Each row
// goes to the file as it is taken, so a crash or an unplugged adapter
// loses at most the row in progress; a row left cut that way is removed
// when the file is opened again, and RemovedCut() says what it held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/linefile.h"
#include "watch/sample.h"

namespace watch {

// The cell of a sensor error.
inline constexpr char kCsvSensorError[] = "NaN";

std::string CsvHeader();                   // without the line end
std::string CsvRow(const Sample& sample);  // without the line end

class CsvLog {
public:
    // Opens path for appending; nothing, with the reason in error, when it
    // cannot be opened or written, or is not a log of ours. notWritten, when
    // given, tells the one from the other: true when the file took no header
    // (a full disk), which is no fault of the file chosen.
    static std::unique_ptr<CsvLog> Open(const std::string& path, std::string& error, bool* notWritten = nullptr);

    // False with the reason in Error() when the row could not be written whole.
    bool Append(const Sample& sample);
    const std::string& Error() const { return file_->Error(); }
    const std::string& Path() const { return file_->Path(); }
    // The cut last row removed on opening; empty when there was none.
    const std::string& RemovedCut() const { return file_->RemovedCut(); }

private:
    explicit CsvLog(std::unique_ptr<LineFile> file) : file_(std::move(file)) {}

    std::unique_ptr<LineFile> file_;
};

}  // namespace watch
