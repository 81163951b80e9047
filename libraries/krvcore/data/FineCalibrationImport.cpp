// Reader of the fine-calibration table: rows of camera length, slope and intercept.
#include "krvcore/data/FineCalibrationImport.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TextLineReader.h"
#include "krvcore/data/TextNumber.h"

namespace {

void log(const std::string& text, KRV::MessageType type)
{
    KRVLogger::getInstance()->log(text, type, KRV::Information);
}

enum class Pass { Count, Fill };

// A number that ends where a blank, a comment or the line ends: "0,252" or "1e" are no number
// followed by text but a damaged one, and a control byte in place of a line break joins two rows.
bool readWholeNumber(const std::string& line, std::size_t& pos, double& value)
{
    bool found = false;
    value = TextNumber::readNumber(line, pos, &found);
    return found && (pos == line.size() || TextNumber::isBlank(line[pos]) || line[pos] == '#');
}

// One pass over the table. Each data line gives its three numbers to `row`. A line of blanks holds
// no row; a line that does not hold three finite numbers, holds a fourth (two rows whose line break
// was lost) or anything else after them but blanks or a comment, is skipped, with a Warning on the
// counting pass only.
// False, with an Error, for a line too long to be a row of the table and for a last row or comment
// without its line break: the file may be cut inside that row's intercept, which would then read as
// another number, or inside the comment, with the rows after it lost.
template <typename Row>
bool readRows(std::istream& in, const std::string& fileName, Pass pass, const Row& row, std::int64_t* skippedLines = nullptr)
{
    TextLineReader lines(in);
    std::string line;
    TextLineReader::Status status;
    const auto skipped = [&](const char* why) {
        if (skippedLines)
            ++*skippedLines;
        if (pass == Pass::Count)
            log("WARNING: fine-calibration file " + fileName + lines.where() + why + "; the line is skipped.",
                KRV::Warning);
    };
    while ((status = lines.next(line)) == TextLineReader::Line) {
        lines.dropByteOrderMark(line);
        const bool comment = !line.empty() && line[0] == '#';
        if (comment && !lines.lastLineEnded()) {
            log("ERROR: fine-calibration file " + fileName + lines.where() +
                    ": the last line, a comment, has no line break, the file may be cut inside it and rows after "
                    "it lost; the table is not read.",
                KRV::Error);
            return false;
        }
        if (comment)
            continue;
        std::size_t pos = 0;
        while (pos < line.size() && TextNumber::isBlank(line[pos]))
            ++pos;
        if (pos == line.size())
            continue;
        if (!lines.lastLineEnded()) {
            log("ERROR: fine-calibration file " + fileName + lines.where() +
                    ": the last row has no line break, the file may be cut inside it; the table is not read.",
                KRV::Error);
            return false;
        }
        pos = 0;
        double values[3];
        bool holdsRow = true;
        for (double& value : values)
            holdsRow = holdsRow && readWholeNumber(line, pos, value) && std::isfinite(value);
        while (holdsRow && pos < line.size() && TextNumber::isBlank(line[pos]))
            ++pos;
        double fourth = 0.0;
        if (!holdsRow)
            skipped(" does not hold camera length, slope and intercept as three numbers");
        else if (pos == line.size() || line[pos] == '#')
            row(values);
        else if (readWholeNumber(line, pos, fourth))
            skipped(" holds a fourth number after camera length, slope and intercept, as two rows do whose line "
                    "break was lost");
        else
            skipped(" holds text after camera length, slope and intercept that is no comment");
    }
    if (status == TextLineReader::TooLong) {
        log("ERROR: fine-calibration file " + fileName + lines.where() + ": " + TextLineReader::tooLongText() +
                "; the table is not read.",
            KRV::Error);
        return false;
    }
    return true;
}

}  // namespace

double** FineCalibrationImport::initFineCalibration(std::string fileName, int* count, bool* empty)
{
    if (empty)
        *empty = false;
    // A folder opens like a file on Linux but reads as empty; it is no table either.
    std::error_code ignored;
    std::ifstream file;
    if (!std::filesystem::is_directory(fileName, ignored))
        file.open(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        log("Error while opening file. Fine calibration file does not exist.", KRV::Warning);
        return nullptr;
    }

    // Two passes, counting first: the table is allocated once at its final size, never more than
    // the file's rows need.
    std::int64_t rows = 0, skipped = 0;
    if (!readRows(file, fileName, Pass::Count, [&rows](const double*) { ++rows; }, &skipped))
        return nullptr;
    if (rows == 0) {
        // Lines that were meant as rows and are skipped make no table without rows.
        if (empty)
            *empty = skipped == 0;
        return nullptr;
    }
    if (rows > INT_MAX) {
        log("ERROR: fine-calibration file " + fileName + " has more rows than a table can hold; it is not read.",
            KRV::Error);
        return nullptr;
    }

    double** table = new double*[static_cast<std::size_t>(rows)]();
    std::int64_t seen = 0;
    const auto freeTable = [&] {
        for (std::int64_t i = 0; i < rows; ++i)
            delete[] table[i];
        delete[] table;
    };
    file.clear();
    file.seekg(0, std::ios::beg);
    try {
        const bool read = readRows(file, fileName, Pass::Fill, [&](const double* v) {
            if (seen < rows)
                table[seen] = new double[3]{v[0], v[1], v[2]};
            ++seen;
        });
        // The file changed between the passes: no table is better than a wrong one.
        if (!read || seen != rows) {
            if (read)
                log("ERROR: fine-calibration file " + fileName + " changed while it was read; it is not read.",
                    KRV::Error);
            freeTable();
            return nullptr;
        }
    } catch (...) {
        freeTable();
        throw;
    }
    *count = static_cast<int>(rows);
    return table;
}
