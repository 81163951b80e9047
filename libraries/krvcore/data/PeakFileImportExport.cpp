#include "krvcore/data/PeakFileImportExport.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/KRVVersion.h"
#include "krvcore/data/TextLineReader.h"
#include "krvcore/data/TextNumber.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/TyxAtomicFile.h"

namespace {

void logMessage(const std::string& text, KRV::MessageType type)
{
    KRVLogger::getInstance()->log(text, type, KRV::Information);
}

const char kVersionTag[] = "#KRVPEAKSVERSION 2";

// The count of peaks: a whole non-negative decimal number and nothing else ("1.9", "lots" and
// "0x10" are none), small enough for a long long.
bool readCount(const std::string& line, long long& count)
{
    std::size_t first = 0, last = line.size();
    while (first < last && TextNumber::isBlank(line[first]))
        ++first;
    while (last > first && TextNumber::isBlank(line[last - 1]))
        --last;
    if (first < last && line[first] == '+')
        ++first;
    if (first == last)
        return false;
    const auto result = std::from_chars(line.data() + first, line.data() + last, count);
    return result.ec == std::errc() && result.ptr == line.data() + last && count >= 0;
}

// A size is a whole number ("512" or "512.0"); ".512" is none, and truncating it would give 0.
bool sizeFromNumber(double value, int& size)
{
    if (!(value >= 0.0 && value < 2147483648.0) || value != std::trunc(value))
        return false;
    size = static_cast<int>(value);
    return true;
}

// Whether a number stands after the first five of the size line.
bool sixthNumberFollows(const std::string& line)
{
    std::size_t pos = 0;
    for (int i = 0; i < 5; ++i)
        TextNumber::readNumber(line, pos);
    bool found = false;
    TextNumber::readNumber(line, pos, &found);
    return found;
}

}  // namespace

bool PeakFileImportExport::writePeakFile_version_2(const std::string& fileName, const ReflexVector* reflections,
                                                   int code, int nx, int ny, int nz, double tiltPosition1,
                                                   double tiltPositionN, double pixelSize, double cameraLength,
                                                   double diffLens, bool onlyIndexed)
{
    logMessage("peak file to save: " + fileName + "\n", KRV::Normal);
    if (!reflections) {
        logMessage("Error while writing the file. Reflections = NULL", KRV::Error);
        return false;
    }

    // Every value is known before the file is touched: one that is not a finite number would make a
    // file that the reader refuses, so nothing is written then.
    const double halfX = nx / 2;
    const double halfY = ny / 2;
    const double halfZ = nz / 2;
    std::vector<std::array<double, 3>> centres;
    centres.reserve(reflections->size());
    long long directBeam = 0;
    for (const Reflex* reflex : *reflections) {
        if (reflex && onlyIndexed && reflex->isIndicated() && !reflex->isIndexedReflection())
            ++directBeam;
        if (reflex && (!onlyIndexed || reflex->isIndexedReflection()))
            centres.push_back({reflex->getCenter(0, code) - halfX, reflex->getCenter(1, code) - halfY,
                               reflex->getCenter(2, code) - halfZ});
    }
    const auto notWritten = [&fileName](const std::string& what) {
        logMessage("ERROR: Error while writing file " + fileName + ": " + what +
                       " is not a finite number; nothing written\n",
                   KRV::Error);
        return false;
    };
    const double header[5] = {tiltPosition1, tiltPositionN, pixelSize, cameraLength, diffLens};
    const char* headerNames[5] = {"the first tilt position", "the last tilt position", "the pixel size",
                                  "the camera length", "the diffraction-lens value"};
    for (int i = 0; i < 5; ++i) {
        if (!std::isfinite(header[i]))
            return notWritten(headerNames[i]);
    }
    for (std::size_t i = 0; i < centres.size(); ++i) {
        for (double v : centres[i]) {
            if (!std::isfinite(v))
                return notWritten("the centre of peak " + std::to_string(i + 1));
        }
    }

    TyxAtomicFile file(fileName);
    if (!file.isOpen()) {
        logMessage("ERROR: Error while opening file to write " + fileName + ": " + file.failureReason() + "\n", KRV::Error);
        return false;
    }
    std::ofstream& out = file.stream();
    out << "#KRVPEAKSVERSION 2 (written by KRVCore library " << KRV::kLibraryVersion << ")\n";
    out << "#nx ny nz tilt_position_1 tilt_position_N\n";
    out << nx << ' ' << ny << ' ' << nz << ' ' << numberToString<double>(tiltPosition1) << ' '
        << numberToString<double>(tiltPositionN) << '\n';
    out << "#pix_size(m) CL(camera length, mm) DiffLens(%)\n";
    out << numberToString<double>(pixelSize) << ' ' << numberToString<double>(cameraLength) << ' '
        << numberToString<double>(diffLens) << '\n';
    if (onlyIndexed && centres.empty())
        logMessage("There are no indicated reflections to save.", KRV::Warning);
    out << "#N_peaks\n" << centres.size() << '\n' << "#x y z\n";
    for (const std::array<double, 3>& c : centres)
        out << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';

    if (!file.commit()) {
        logMessage("ERROR: Error while writing file " + fileName + ": " + file.failureReason() + "\n", KRV::Error);
        return false;
    }
    // What the file holds, counted as the indexing counts its reflections.
    const bool one = centres.size() == 1;
    std::string written = numberToString(static_cast<long long>(centres.size())) +
                          (onlyIndexed ? (one ? " indexed reflection" : " indexed reflections") : (one ? " peak" : " peaks")) +
                          " written to " + fileName + ".";
    if (directBeam > 0)
        written += " The direct beam (" + numberToString(directBeam) + (directBeam == 1 ? " peak" : " peaks") +
                   " at 0 0 0) is no reflection and is left out.";
    logMessage(written, KRV::Normal);
    return true;
}

bool PeakFileImportExport::loadPeakFile(const std::string& fileName, ReflexVector* reflections)
{
    std::string firstLine;
    {
        std::ifstream in(fileName, std::ios::in | std::ios::binary);
        if (!in) {
            logMessage("Error while opening file " + fileName, KRV::Error);
            return false;
        }
        firstLine = TextLineReader::firstLineStart(in, sizeof kVersionTag - 1);
    }
    logMessage(firstLine, KRV::Normal);
    if (firstLine != kVersionTag) {
        logMessage("Unkown peak file format: line 1 of " + fileName + " does not begin with \"" + kVersionTag + "\"",
                   KRV::Error);
        return false;
    }
    logMessage("peak file has format version 2", KRV::Debug);
    return loadPeakFile_version_2(fileName, reflections);
}

bool PeakFileImportExport::loadPeakFile_version_2(const std::string& fileName, ReflexVector* reflections)
{
    logMessage("peak file to load: " + fileName + "\n", KRV::Normal);
    std::ifstream in(fileName, std::ios::in | std::ios::binary);
    if (!in) {
        logMessage("Error while opening file " + fileName, KRV::Error);
        return false;
    }
    TextLineReader lines(in);
    std::string line;
    // Every refusal names the file and the line, the missing one when the file ends early.
    const auto refuse = [&](const std::string& why) {
        logMessage("Error while reading in the file " + fileName + ", line " + std::to_string(lines.number()) +
                       ": " + why,
                   KRV::Error);
        return false;
    };
    const auto nextLine = [&]() {
        const TextLineReader::Status status = lines.next(line);
        if (status == TextLineReader::Line) {
            lines.dropByteOrderMark(line);
            return true;
        }
        if (status == TextLineReader::TooLong)
            return refuse(TextLineReader::tooLongText());
        // The line that is missing is the one after the last line read.
        logMessage("Error while reading in the file " + fileName + ", line " + std::to_string(lines.number() + 1) +
                       ": the file ends here",
                   KRV::Error);
        return false;
    };
    const auto commentLine = [&]() {
        if (!nextLine())
            return false;
        if (line.empty() || line[0] != '#')
            return refuse("a comment line beginning with '#' is expected");
        return true;
    };

    if (!commentLine() || !nextLine() || !nextLine())
        return false;
    double sizes[5];
    int nx, ny, nz;
    if (!TextNumber::readFields(line, sizes, 3, false) || !sizeFromNumber(sizes[0], nx) ||
        !sizeFromNumber(sizes[1], ny) || !sizeFromNumber(sizes[2], nz))
        return refuse("the sizes nx ny nz are expected as three whole numbers from 0 to 2147483647");
    // The tilt positions are not used, but a line without them has lost a value, and which one is
    // unknown: the third number may be a tilt position in place of nz. A sixth number says the same
    // of a value too many: a size may be one the writer never wrote, and every peak moves with it.
    // Words after the numbers (a unit) change none of them.
    if (!TextNumber::readFields(line, sizes, 5, false) || sixthNumberFollows(line))
        return refuse("five numbers are expected: the sizes nx ny nz and the first and last tilt position, "
                      "and no number after them");
    if (!nextLine() || !nextLine() || !commentLine() || !nextLine())
        return false;
    long long count = 0;
    if (!readCount(line, count))
        return refuse("the number of peaks is expected as a whole non-negative number");
    if (!commentLine())
        return false;

    if (!reflections) {
        logMessage("Error while reading in the file. Reflections = NULL", KRV::Error);
        return false;
    }
    for (Reflex* reflex : *reflections)
        delete reflex;
    reflections->clear();

    const double halfX = nx / 2;
    const double halfY = ny / 2;
    const double halfZ = nz / 2;
    for (long long i = 0; i < count; ++i) {
        double centre[3];
        if (!nextLine())
            return false;
        // The writer ends every line: a peak line without its line break is where the file was cut,
        // possibly inside its last coordinate.
        if (!lines.lastLineEnded())
            return refuse("the peak's line has no line break; the file may be cut inside it");
        // A fourth number is no coordinate to drop: a blank inside one ("59. 75") shifts the others
        // onto other axes.
        if (!TextNumber::readFields(line, centre, 3, true))
            return refuse("the three coordinates x y z of a peak are expected, and nothing after them");
        reflections->push_back(new Reflex(centre[0] + halfX, centre[1] + halfY, centre[2] + halfZ));
    }
    // Peaks beyond the declared number mean a wrong count or a damaged file: neither the declared
    // peaks alone nor all lines can be trusted to be the list that was saved.
    for (;;) {
        const TextLineReader::Status status = lines.next(line);
        if (status == TextLineReader::End)
            break;
        if (status == TextLineReader::TooLong)
            return refuse(TextLineReader::tooLongText());
        if (!TextNumber::readFields(line, nullptr, 0, true))
            return refuse(joinText("the file declares ", count, " peaks, but more lines follow them"));
    }

    std::ostringstream done;
    done << reflections->size() << " reflections loaded.\n";
    logMessage(done.str(), KRV::Normal);
    return true;
}
