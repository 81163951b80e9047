// The reader of HKL files for the HKL comparison: the layout of a list, its end, and its lines read as HKLRecords.
#include "analysis/HKLListReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

#include "krvcore/data/TextLineReader.h"
#include "krvcore/data/TextNumber.h"

namespace {

// A whole token as an index or sixth-column value: optional sign, digits, within short.
bool parseShort(const std::string& token, short& value)
{
    std::size_t start = 0;
    if (!token.empty() && token[0] == '+' && token.size() > 1 && token[1] != '-')
        start = 1;
    int parsed = 0;
    const char* first = token.data() + start;
    const char* last = token.data() + token.size();
    const auto result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    if (parsed < std::numeric_limits<short>::min() || parsed > std::numeric_limits<short>::max())
        return false;
    value = static_cast<short>(parsed);
    return true;
}

// A whole token as a real number (NaN and infinities included; the caller decides on them).
bool parseReal(const std::string& token, double& value)
{
    std::size_t pos = 0;
    bool found = false;
    value = TextNumber::readNumber(token, pos, &found);
    return found && pos == token.size();
}

using TextNumber::trimmed;

std::vector<std::string> blankSeparated(const std::string& line)
{
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && TextNumber::isBlank(line[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !TextNumber::isBlank(line[pos]))
            ++pos;
        if (pos > start)
            tokens.push_back(line.substr(start, pos - start));
    }
    return tokens;
}

std::string quoted(const std::string& line)
{
    return TextLineReader::quoted(line);
}

enum class LineKind { Record, Skip, Fault };

// HKLF 4: h, k, l in four columns each, intensity and sigma in eight, then optionally the batch
// number in four and direction cosines in eight each. Written so, a negative index, an intensity of
// 10000.00 or more, one of -1000.00 or less, a sigma written without its point (as F8 readers take
// it, the digits as they stand) or a negative cosine touches the field before it, and only the
// columns tell the values apart. A blank batch field is batch 0, as readers of the format take it.
// `negative` tells that the record stands for a negative intensity without a sigma (an error field,
// as earlier versions wrote it), whose line is dropped.
bool readFixedColumns(const std::string& line, HKLRecord& record, bool& negative)
{
    negative = false;
    if (line.size() < 28)
        return false;
    short index[3];
    for (int i = 0; i < 3; ++i) {
        const std::string field = trimmed(line.substr(std::size_t(4 * i), 4));
        if (field.empty() || !parseShort(field, index[i]))
            return false;
    }
    double real[2];
    for (int i = 0; i < 2; ++i) {
        const std::string field = trimmed(line.substr(std::size_t(12 + 8 * i), 8));
        if (field.empty() || !parseReal(field, real[i])) {
            // Earlier versions of the writer gave a negative intensity an error field as sigma; its
            // line is dropped as every negative intensity is. Rounded to its field, an intensity just
            // below zero showed as 0.00 beside it (in a strong list written divided by a power of
            // ten, any down to -1.5 units of the field's last digit).
            if (i == 1 && (real[0] < 0.0 || (real[0] == 0.0 && field == "err"))) {
                negative = true;
                real[1] = std::numeric_limits<double>::quiet_NaN();
                break;
            }
            return false;
        }
    }
    short batch = 0;
    const std::string batchField = line.size() > 28 ? trimmed(line.substr(28, 4)) : std::string();
    if (!batchField.empty() && !parseShort(batchField, batch))
        return false;
    record.h = index[0];
    record.k = index[1];
    record.l = index[2];
    record.intensity = real[0];
    record.sigma = real[1];
    record.sixth = batch;
    return true;
}

// Free format: h k l intensity [sigma [sixth]] separated by blanks; further values are skipped.
LineKind readBlankSeparated(const std::string& line, HKLRecord& record, std::string& fault)
{
    const std::vector<std::string> tokens = blankSeparated(line);
    if (tokens.size() < 4) {
        fault = "expected h, k, l and the intensity, found " + quoted(line);
        return LineKind::Fault;
    }
    const char* const names[3] = {"h", "k", "l"};
    short* const indices[3] = {&record.h, &record.k, &record.l};
    for (int i = 0; i < 3; ++i) {
        if (!parseShort(tokens[std::size_t(i)], *indices[i])) {
            fault = std::string(names[i]) + " is no whole number from -32768 to 32767: " + quoted(line);
            return LineKind::Fault;
        }
    }
    if (!parseReal(tokens[3], record.intensity)) {
        fault = "the intensity is no number: " + quoted(line);
        return LineKind::Fault;
    }
    record.sigma = 0.0;
    record.sixth = 0;
    // A negative intensity is dropped before its sigma is read: earlier versions of the writer
    // gave it an error field there.
    if (record.intensity < 0.0)
        return LineKind::Skip;
    if (tokens.size() > 4 && !parseReal(tokens[4], record.sigma)) {
        fault = "sigma is no number: " + quoted(line);
        return LineKind::Fault;
    }
    if (tokens.size() > 5 && !parseShort(tokens[5], record.sixth)) {
        fault = "the sixth column is no whole number from -32768 to 32767: " + quoted(line);
        return LineKind::Fault;
    }
    return LineKind::Record;
}

// How the records of a file are written; the lines of the whole list decide (see `scanList`).
enum class Layout { FixedColumns, BlankSeparated };

// One line of values in the file's layout.
LineKind readLine(const std::string& line, HKLRecord& record, std::string& fault, Layout layout, bool firstLine)
{
    if (layout == Layout::FixedColumns) {
        bool negative = false;
        if (!readFixedColumns(line, record, negative)) {
            // A line that does not fill the columns of the others is damaged (a file cut inside its
            // last record, a blank field, a digit too many): read by blanks, its values would
            // take each other's places.
            fault = std::string("the line does not fill the columns of the ") +
                    (firstLine ? "records after it: " : "lines before it: ") + quoted(line);
            return LineKind::Fault;
        }
        if (negative)
            return LineKind::Skip;
    } else {
        const LineKind kind = readBlankSeparated(line, record, fault);
        if (kind != LineKind::Record)
            return kind;
    }
    if (!std::isfinite(record.intensity)) {
        fault = "the intensity is not a finite number: " + quoted(line);
        return LineKind::Fault;
    }
    // Lists hold only reflections of zero or positive intensity.
    if (record.intensity < 0.0)
        return LineKind::Skip;
    if (!std::isfinite(record.sigma)) {
        fault = "sigma is not a finite number: " + quoted(line);
        return LineKind::Fault;
    }
    return LineKind::Record;
}

// The field ends of h, k and l, intensity and sigma in the fixed columns.
bool isFieldEnd(std::size_t column)
{
    return column <= 12 ? column % 4 == 0 : column == 20 || column == 28;
}

// A sigma touched by a batch number of four characters (1000 to 9999, -100 to -999), and that by
// negative direction cosines, makes one word that ends where the batch field or a cosine field ends;
// an intensity that touches such a sigma (" 1844.20119067.51545") makes one word with them, and so
// do the indices that touch such an intensity ("   33844200.119067.51545", l 3 before it).
bool touchesFieldsAfterSigma(std::size_t column)
{
    return column >= 32 && (column - 32) % 8 == 0;
}

// A line written in the fixed columns: it reads in them, and each of its values up to sigma ends
// where its field ends, as a writer of the columns right-aligns them (what follows, the batch number
// and direction cosines, some writers do not align). Values of a free-format line hardly ever all
// do (`  -39    3    3         0.11` reads in the columns, as -3, 9, 3, 3, but its first value ends
// in column 5), even where the line reads in the columns.
bool isInColumns(const std::string& line)
{
    HKLRecord record;
    bool negative = false;
    if (!readFixedColumns(line, record, negative))
        return false;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        if (TextNumber::isBlank(line[pos]))
            continue;
        if (pos == 0 || TextNumber::isBlank(line[pos - 1]))
            start = pos;
        if (start < 28 && (pos + 1 == line.size() || TextNumber::isBlank(line[pos + 1])) && !isFieldEnd(pos + 1) &&
            !touchesFieldsAfterSigma(pos + 1))
            return false;
    }
    return true;
}

// The values of a line in the fixed columns: h, k, l, intensity and sigma, then the batch number
// and the direction cosines up to the last field that is not blank (a blank field before it is a
// value of 0, as the format's readers take it).
std::size_t fixedColumnValues(const std::string& line)
{
    std::size_t values = 5;
    std::size_t field = 0;
    for (std::size_t at = 28, width = 4; at < line.size(); at += width, width = 8) {
        ++field;
        if (!trimmed(line.substr(at, width)).empty())
            values = 5 + field;
    }
    return values;
}

// A record of the fixed columns with all its values: h, k, l, intensity and sigma, then either
// nothing, the batch number, or the batch number and the six direction cosines. Two records whose
// line break was lost, or cosines cut short, make another count.
bool isWholeColumnRecord(std::size_t values)
{
    return values == 5 || values == 6 || values == 12;
}

// h, k and l all 0 in their four columns each, whatever follows them: the HKLF 4 end record, when
// the list is one in fixed columns (see `scanList`).
bool hasZeroIndexColumns(const std::string& line)
{
    if (line.size() < 12)
        return false;
    for (std::size_t field = 0; field < 3; ++field) {
        short value = 1;
        const std::string text = trimmed(line.substr(4 * field, 4));
        if (text.empty() || !parseShort(text, value) || value != 0)
            return false;
    }
    return true;
}

// The HKLF 4 end record written by blanks: h, k, l, the intensity and sigma (when given) all 0, with or
// without a batch number after them. A direct beam that was measured has an intensity.
bool isBlankSeparatedEndRecord(const std::string& line)
{
    const std::vector<std::string> tokens = blankSeparated(line);
    if (tokens.size() < 4)
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        short index = 1;
        if (!parseShort(tokens[i], index) || index != 0)
            return false;
    }
    for (std::size_t i = 3; i < std::min<std::size_t>(tokens.size(), 5); ++i) {
        double value = 1.0;
        if (!parseReal(tokens[i], value) || value != 0.0)
            return false;
    }
    return true;
}

// The values a record of the free format has: h k l and the intensity, then sigma, the batch number,
// and the six direction cosines after the batch number. Two records whose line break was lost make
// another count.
bool isWholeBlankSeparatedRecord(std::size_t values)
{
    return values == 4 || values == 5 || values == 6 || values == 12;
}

// A DOS end-of-file byte: DOS text ends where it stands, and copies made there carry it after the
// last line.
constexpr char kDosEnd = '\x1A';

bool onlyDosEndsAndBlanks(const std::string& text, std::size_t from)
{
    for (std::size_t pos = from; pos < text.size(); ++pos)
        if (text[pos] != kDosEnd && !TextNumber::isBlank(text[pos]))
            return false;
    return true;
}

// Where a list ends before the file does, and how its lines are written.
struct ListExtent {
    Layout layout = Layout::BlankSeparated;
    std::int64_t lastLine = -1;              // -1: the list goes on to the end of the file
    bool endRecord = false;                  // the last line is the HKLF 4 end record, no reflection
    std::size_t dosEnd = std::string::npos;  // else: the last line ends at this DOS end-of-file byte
};

// The first pass over a list. Its layout is that of most of its lines, fixed columns where as many
// lines stand in them as not (the lines of a file in free format hardly ever stand in the columns;
// a damaged line in a file of the columns rarely does): a single line, the first one included, that
// stands apart from the others is a damaged one, read in their layout and refused there. The list
// ends at a DOS end-of-file byte after which only blanks and line breaks follow, and at 0 0 0 in the
// index columns once the lines before it are in fixed columns, or, as first line, when it stands in
// them itself; in free format 0 0 0 is the direct beam, a reflection. False for a line too long.
bool scanList(TextLineReader& reader, ListExtent& extent)
{
    std::int64_t inColumns = 0, apart = 0;
    std::int64_t dosLine = -1;
    std::size_t dosAt = std::string::npos;
    std::string line;
    for (;;) {
        const TextLineReader::Status status = reader.next(line);
        if (status == TextLineReader::End)
            break;
        if (status == TextLineReader::TooLong)
            return false;
        reader.dropByteOrderMark(line);
        if (dosLine >= 0) {
            if (onlyDosEndsAndBlanks(line, 0))
                continue;
            // Text after it: the byte is a damaged one, refused where its line is read.
            dosLine = -1;
        }
        const std::size_t dos = line.find(kDosEnd);
        if (dos != std::string::npos && onlyDosEndsAndBlanks(line, dos)) {
            dosLine = reader.number();
            dosAt = dos;
            line.erase(dos);
        }
        if (trimmed(line).empty())
            continue;
        const bool columns = inColumns + apart == 0 ? isInColumns(line) : inColumns > 0 && inColumns >= apart;
        if (columns ? hasZeroIndexColumns(line) : isBlankSeparatedEndRecord(line)) {
            extent.lastLine = reader.number();
            extent.endRecord = true;
            dosLine = -1;
            break;
        }
        ++(isInColumns(line) ? inColumns : apart);
    }
    if (dosLine >= 0) {
        extent.lastLine = dosLine;
        extent.dosEnd = dosAt;
    }
    extent.layout = inColumns > 0 && inColumns >= apart ? Layout::FixedColumns : Layout::BlankSeparated;
    return true;
}

}  // namespace

namespace HKLListReader {

HKLList* read(const std::string& fileName, std::string* error)
{
    auto fail = [error](const std::string& reason) -> HKLList* {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (fileName.empty())
        return fail("No HKL file was named.");
    std::error_code ignored;
    if (std::filesystem::is_directory(fileName, ignored))
        return fail(fileName + " is a folder, not an HKL file.");
    std::ifstream in(fileName, std::ios::binary);
    if (!in.good())
        return fail("Can't open the HKL file " + fileName + ".");

    auto list = std::make_unique<HKLList>();
    // The reader of the pass under way, for the messages.
    std::unique_ptr<TextLineReader> reader = std::make_unique<TextLineReader>(in);
    try {
        ListExtent extent;
        if (!scanList(*reader, extent))
            return fail(fileName + reader->where() + ": " + TextLineReader::tooLongText() + ".");
        if (in.bad())
            return fail("Reading the HKL file " + fileName + " failed" + reader->where() + ".");
        in.clear();
        in.seekg(0, std::ios::beg);
        reader = std::make_unique<TextLineReader>(in);

        std::string line;
        HKLRecord record;
        std::size_t firstRecordValues = 0;
        bool firstLine = true;
        for (;;) {
            const TextLineReader::Status status = reader->next(line);
            if (status == TextLineReader::End)
                break;
            if (status == TextLineReader::TooLong)
                return fail(fileName + reader->where() + ": " + TextLineReader::tooLongText() + ".");
            reader->dropByteOrderMark(line);
            const bool last = reader->number() == extent.lastLine;
            if (last && extent.endRecord)
                break;
            if (last && extent.dosEnd != std::string::npos)
                line.erase(extent.dosEnd);
            if (trimmed(line).empty()) {
                if (last)
                    break;
                continue;
            }
            // Every writer of HKL files ends its lines: a last line without its line break is where
            // the file was cut, perhaps inside the last value, which would then read as another one.
            // One ended by the DOS end-of-file byte was written whole.
            if (!reader->lastLineEnded() && !last)
                return fail(fileName + reader->where() + ": the last line has no line break (is the file cut?): " +
                            ::quoted(line));
            std::string fault;
            const LineKind kind = readLine(line, record, fault, extent.layout, firstLine);
            firstLine = false;
            if (kind == LineKind::Fault)
                return fail(fileName + reader->where() + ": " + fault);
            // Values are told apart by their place alone: a record that lost one of them would take
            // its sigma as intensity, or a cut sigma as sigma; one with more may be two records
            // whose line break was lost, the second read as further values of the first.
            const std::size_t values =
                extent.layout == Layout::BlankSeparated ? blankSeparated(line).size() : fixedColumnValues(line);

            // In the columns the batch number and the direction cosines are each written or left out
            // record by record (a blank batch field is batch 0, as the format's readers take it), so
            // a whole record may differ from the first in them alone.
            const bool bothWhole = extent.layout == Layout::FixedColumns && isWholeColumnRecord(values) &&
                                   isWholeColumnRecord(firstRecordValues);
            if (firstRecordValues == 0)
                firstRecordValues = values;
            else if (values != firstRecordValues && !bothWhole)
                return fail(fileName + reader->where() + ": the line has " + std::to_string(values) +
                            " values where the first record has " + std::to_string(firstRecordValues) + ": " +
                            ::quoted(line));
            // The first line too: a file whose only record line holds two records would lose one.
            if (!(extent.layout == Layout::BlankSeparated ? isWholeBlankSeparatedRecord(values)
                                                          : isWholeColumnRecord(values)))
                return fail(fileName + reader->where() + ": the line has " + std::to_string(values) +
                            " values, not those of one record (h k l and the intensity, then sigma, the batch "
                            "number and six direction cosines): " +
                            ::quoted(line));
            if (kind == LineKind::Record)
                list->push_back(record);
            if (last)
                break;
        }
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory to read the HKL file " + fileName + ".");
    } catch (const std::exception& exception) {
        // The stream buffer throws when the operating system refuses a read.
        return fail("Reading the HKL file " + fileName + " failed" + reader->where() + ": " + exception.what());
    }
    if (in.bad())
        return fail("Reading the HKL file " + fileName + " failed" + reader->where() + ".");
    if (list->empty())
        return fail("The HKL file " + fileName + " holds no reflection with an intensity of 0 or more.");
    return list.release();
}

}  // namespace HKLListReader
