#include "watch/csvlog.h"

#include "module/numbers.h"

namespace watch {

std::string CsvHeader() { return "time,ch1,ch2,ch3,ch4,ch5,ch6,ch7,ch8,module"; }

std::string CsvRow(const Sample& sample) {
    std::string row = IsoLocalTime(sample.timeMs);
    for (const int16_t v : sample.tenths) {
        row += ',';
        if (IsValue(v))
            row += numbers::TenthsText(v);
        else if (v == kSensorError)
            row += kCsvSensorError;
    }
    return row;
}

std::unique_ptr<CsvLog> CsvLog::Open(const std::string& path, std::string& error, bool* notWritten) {
    if (notWritten)
        *notWritten = false;
    // Rows added under another program's header would be read as its
    // columns, and a last line of its taken for a cut row and removed.
    const LineFile::Kind log{"log",
                             [](const std::string& line) { return line == CsvHeader(); },
                             "the header " + CsvHeader(),
                             "choose another file",
                             {}};
    std::unique_ptr<LineFile> file = LineFile::Open(path, error, log);
    if (!file)
        return nullptr;
    if (file->WasEmpty() && !file->WriteLine(CsvHeader())) {
        error = file->Error();
        if (notWritten)
            *notWritten = true;
        return nullptr;
    }
    return std::unique_ptr<CsvLog>(new CsvLog(std::move(file)));
}

bool CsvLog::Append(const Sample& sample) { return file_->WriteLine(CsvRow(sample)); }

}  // namespace watch
