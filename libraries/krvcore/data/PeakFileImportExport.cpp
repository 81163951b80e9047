#include "krvcore/data/PeakFileImportExport.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/KRVVersion.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

void logMessage(const std::string& text, KRV::MessageType type)
{
    KRVLogger::getInstance()->log(text, type, KRV::Information);
}

const char kVersionTag[] = "#KRVPEAKSVERSION 2";

// One whole line without its line break (LF or CRLF). Lines are not cut to a buffer length: a cut
// could split a number, and the rest of a long line must not be taken for the next line.
bool readLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The first `count` blank-separated numbers of the line; missing ones are 0. A field that is
// not entirely a finite number makes the line malformed.
bool readNumbers(const std::string& line, double* values, int count)
{
    const char* p = line.data();
    const char* end = p + line.size();
    for (int i = 0; i < count; ++i) {
        values[i] = 0.0;
        while (p != end && isBlank(*p))
            ++p;
        if (p == end)
            continue;
        const char* fieldEnd = p;
        while (fieldEnd != end && !isBlank(*fieldEnd))
            ++fieldEnd;
        // from_chars takes no leading '+', which a text number may carry.
        const char* first = (*p == '+' && fieldEnd - p > 1) ? p + 1 : p;
        const auto result = std::from_chars(first, fieldEnd, values[i]);
        if (result.ec != std::errc() || result.ptr != fieldEnd || !std::isfinite(values[i]))
            return false;
        p = fieldEnd;
    }
    return true;
}

// The leading integer of the line, 0 when there is none. A negative count, or one no integer can
// hold, makes the line malformed.
bool leadingCount(const std::string& line, long long& count)
{
    const char* p = line.data();
    const char* end = p + line.size();
    while (p != end && isBlank(*p))
        ++p;
    if (p != end && *p == '+')
        ++p;
    count = 0;
    const auto result = std::from_chars(p, end, count);
    if (result.ec == std::errc::invalid_argument) {
        count = 0;
        return true;
    }
    return result.ec == std::errc() && count >= 0;
}

bool sizeFromNumber(double value, int& size)
{
    if (!(value >= 0.0 && value < 2147483648.0))
        return false;
    size = static_cast<int>(value);
    return true;
}

}  // namespace

bool PeakFileImportExport::writePeakFile_version_2(const std::string& fileName, const ReflexVector* reflections,
                                                   int code, int nx, int ny, int nz, double tiltPosition1,
                                                   double tiltPositionN, double pixelSize, double cameraLength,
                                                   double diffLens, bool onlyIndexed)
{
    logMessage("peak file to save: " + fileName + "\n", KRV::Normal);
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out) {
        logMessage("ERROR: Error while opening file to write " + fileName + "\n", KRV::Error);
        return false;
    }
    if (!reflections) {
        logMessage("Error while writing the file. Reflections = NULL", KRV::Error);
        return false;
    }
    out.imbue(std::locale::classic());

    out << "#KRVPEAKSVERSION 2 (written by KRVCore library " << KRV::kLibraryVersion << ")\n";
    out << "#nx ny nz tilt_position_1 tilt_position_N\n";
    out << nx << ' ' << ny << ' ' << nz << ' ' << numberToString<double>(tiltPosition1) << ' '
        << numberToString<double>(tiltPositionN) << '\n';
    out << "#pix_size(m) CL(camera length, mm) DiffLens(%)\n";
    out << numberToString<double>(pixelSize) << ' ' << numberToString<double>(cameraLength) << ' '
        << numberToString<double>(diffLens) << '\n';

    std::vector<const Reflex*> written;
    written.reserve(reflections->size());
    for (const Reflex* reflex : *reflections) {
        if (reflex && (!onlyIndexed || reflex->isIndicated()))
            written.push_back(reflex);
    }
    if (onlyIndexed && written.empty())
        logMessage("There are no indicated reflections to save.", KRV::Warning);

    out << "#N_peaks\n" << written.size() << '\n' << "#x y z\n";
    const double halfX = nx / 2;
    const double halfY = ny / 2;
    const double halfZ = nz / 2;
    for (const Reflex* reflex : written) {
        out << reflex->getCenter(0, code) - halfX << ' ' << reflex->getCenter(1, code) - halfY << ' '
            << reflex->getCenter(2, code) - halfZ << '\n';
    }

    out.close();
    if (out.fail()) {
        logMessage("ERROR: Error while writing file " + fileName + "\n", KRV::Error);
        return false;
    }
    return true;
}

bool PeakFileImportExport::loadPeakFile(const std::string& fileName, ReflexVector* reflections)
{
    std::string firstLine;
    {
        std::ifstream in(fileName, std::ios::in | std::ios::binary);
        if (!in) {
            logMessage("Error while opening file", KRV::Error);
            return false;
        }
        // The version tag has 18 characters; only they are looked at.
        char buffer[sizeof(kVersionTag)] = {};
        in.get(buffer, sizeof(buffer));
        firstLine = buffer;
    }
    logMessage(firstLine, KRV::Normal);
    if (firstLine != kVersionTag) {
        logMessage("Unkown peak file format", KRV::Error);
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
        logMessage("Error while opening file", KRV::Error);
        return false;
    }
    const auto readError = [] {
        logMessage("Error while reading in the file", KRV::Error);
        return false;
    };

    std::string line;
    if (!readLine(in, line))
        return readError();
    if (line.empty() || line[0] != '#')
        return false;
    if (!readLine(in, line) || !readLine(in, line))
        return readError();
    double sizes[3];
    int nx, ny, nz;
    if (!readNumbers(line, sizes, 3) || !sizeFromNumber(sizes[0], nx) || !sizeFromNumber(sizes[1], ny) ||
        !sizeFromNumber(sizes[2], nz))
        return readError();
    if (!readLine(in, line) || !readLine(in, line) || !readLine(in, line))
        return readError();
    if (line.empty() || line[0] != '#')
        return false;
    if (!readLine(in, line))
        return readError();
    long long count = 0;
    if (!leadingCount(line, count))
        return readError();
    if (!readLine(in, line))
        return readError();
    if (line.empty() || line[0] != '#')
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
        if (!readLine(in, line) || !readNumbers(line, centre, 3))
            return readError();
        reflections->push_back(new Reflex(centre[0] + halfX, centre[1] + halfY, centre[2] + halfZ));
    }

    std::ostringstream done;
    done << reflections->size() << " reflections loaded.\n";
    logMessage(done.str(), KRV::Normal);
    return true;
}
