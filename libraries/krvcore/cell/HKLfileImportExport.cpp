#include "krvcore/cell/HKLfileImportExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>

#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/TyxAtomicFile.h"

namespace {

void logMessage(const std::string& text, KRV::MessageType type)
{
    KRVLogger::getInstance()->log(text, type, KRV::Information);
}

std::string rightAligned(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The decimal text of the scaled value rounded half away from zero: its magnitude plus 0.5,
// truncated, then its sign, so that -I shows the digits of I (truncating -I + 0.5 would write
// -4.0 as -3.99). Taken from the double itself, so values beyond any integer type keep all their
// digits; false for NaN and infinity.
bool roundedText(double scaled, std::string& text, bool& isZero)
{
    const double n = std::trunc(std::fabs(scaled) + 0.5);
    if (!std::isfinite(n))
        return false;
    isZero = n == 0.0;
    char buffer[400];  // the largest double has 309 integer digits
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n, std::chars_format::fixed, 0);
    text.assign(buffer, result.ptr);
    if (scaled < 0.0 && !isZero)
        text.insert(0, 1, '-');
    return true;
}

// The text of a value field that does not fit its 8 characters.
const std::string kFieldError = "     err";

// F8.x: the text of n with a point before its last `places` digits, no integer digit when the
// integer part is 0 (".50"), at most 7 characters of n.
std::string fixedPointField(double value, double scale, int places)
{
    const std::string& error = kFieldError;
    std::string text;
    bool isZero = false;
    if (!roundedText(value * scale, text, isZero))
        return error;
    if (isZero)
        return "    0.00";
    if (text.size() > 7)
        return error;
    const bool negative = text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    if (digits.size() < static_cast<std::size_t>(places))
        digits.insert(0, places - digits.size(), '0');
    const std::size_t integerDigits = digits.size() - places;
    return rightAligned((negative ? "-" : "") + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits),
                        8);
}

// F8.0: the text of n without a point.
std::string integerField(double value)
{
    const std::string& error = kFieldError;
    std::string text;
    bool isZero = false;
    if (!roundedText(value, text, isZero))
        return error;
    if (isZero)
        return "    0.00";
    if (text.size() > 8)
        return error;
    return rightAligned(text, 8);
}

using ValueField = std::string (*)(double);

bool fitsField(ValueField field, double value) { return field(value) != kFieldError; }

// The smallest power of ten (its exponent) that brings the value within F8.0: from 99999999.5 on,
// or from -9999999.5 down, the rounded value has more than 8 characters.
int decimalScaleFor(double value)
{
    int exponent = 0;
    while (!fitsField(&integerField, value / std::pow(10.0, exponent)))
        ++exponent;
    return exponent;
}

bool fitsI4(int value) { return value >= -999 && value <= 9999; }

// "1 reflection is" or "3 reflections are".
std::string reflectionsAre(std::size_t count)
{
    return numberToString(count) + (count == 1 ? " reflection is" : " reflections are");
}

// The records of a file: one per h k l, in the order of the list.
struct Record {
    int h, k, l;
    double intensity;
};

struct Records {
    std::vector<Record> written;
    std::size_t mergedPeaks = 0;    // peaks written in records of more than one peak
    std::size_t mergedRecords = 0;  // those records
    bool originLeftOut = false;
    std::size_t indexBeyondI4 = 0;  // reflections, not records
    std::size_t notFinite = 0;
};

bool sameIndices(const Reflex& a, const Reflex& b)
{
    return a.getH() == b.getH() && a.getK() == b.getK() && a.getL() == b.getL();
}

// The records of a list sorted by indices. A spot that the peak search splits into several peaks
// gives each of them the same indices; as records of their own, a structure program would average
// them into a reflection of a fraction of its intensity, so the peaks of one h k l are one record
// with their intensities summed. The list itself keeps its peaks for the evaluation plots and viewers.
Records recordsOf(const ReflexVector& sorted)
{
    Records records;
    for (auto at = sorted.begin(); at != sorted.end();) {
        const Reflex* reflex = *at;
        if (!reflex) {
            ++at;
            continue;
        }
        auto end = at + 1;
        double intensity = reflex->getIntensity();
        for (; end != sorted.end() && *end && sameIndices(**end, *reflex); ++end)
            intensity += (*end)->getIntensity();
        const std::size_t peaks = std::size_t(end - at);
        at = end;
        // Only the marker means "not indexed"; any other index is a reflection of the crystal.
        if (!reflex->isIndicated())
            continue;
        // A record with an error field makes readers of the format (cctbx) refuse the whole file, so
        // a reflection that has no valid record is left out and counted instead.
        if (!fitsI4(reflex->getH()) || !fitsI4(reflex->getK()) || !fitsI4(reflex->getL())) {
            records.indexBeyondI4 += peaks;
            continue;
        }
        // The record 0 0 0 marks the end of the list for the readers of this format (SHELX HKLF 4):
        // written among the sorted records, it would hide every record after it. The origin of
        // reciprocal space is the direct beam, no reflection of the crystal.
        if (reflex->getH() == 0 && reflex->getK() == 0 && reflex->getL() == 0) {
            records.originLeftOut = true;
            continue;
        }
        if (!std::isfinite(intensity)) {
            records.notFinite += peaks;
            continue;
        }
        records.written.push_back({reflex->getH(), reflex->getK(), reflex->getL(), intensity});
        if (peaks > 1) {
            records.mergedPeaks += peaks;
            ++records.mergedRecords;
        }
    }
    return records;
}

}  // namespace

std::string HKLfileImportExport::getI4(int value)
{
    if (!fitsI4(value))
        return " err";
    return rightAligned(numberToString(value), 4);
}

std::string HKLfileImportExport::getF8_2(double value) { return fixedPointField(value, 100.0, 2); }
std::string HKLfileImportExport::getF8_1(double value) { return fixedPointField(value, 10.0, 1); }
std::string HKLfileImportExport::getF8_0(double value) { return integerField(value); }

bool HKLfileImportExport::saveHKLFile(ReflexVector* reflections, std::string fileName, std::size_t* recordsWritten)
{
    if (recordsWritten)
        *recordsWritten = 0;
    TyxAtomicFile file(fileName);
    if (!file.isOpen()) {
        logMessage("ERROR: Error while opening file to write " + fileName + ": " + file.failureReason(), KRV::Error);
        return false;
    }
    const auto finish = [&file, &fileName] {
        if (file.commit())
            return true;
        logMessage("ERROR: Error while writing file " + fileName + ": " + file.failureReason(), KRV::Error);
        return false;
    };
    if (!reflections)
        return finish();
    std::ofstream& out = file.stream();

    reflections->sortReflectionsByHKL();
    const Records records = recordsOf(*reflections);
    if (records.mergedPeaks > 0)
        logMessage("HKL: " + numberToString(records.mergedPeaks) + " peaks indexed alike were written as " +
                       numberToString(records.mergedRecords) + (records.mergedRecords == 1 ? " record" : " records") +
                       " (one per h k l, their intensities summed).",
                   KRV::Normal);

    // The extremes of the records written decide the value fields (a reflection left out, however
    // strong, must not scale the others to zero): a negative intensity is written with its sign,
    // which takes one of the field's characters. Sigma, the square root of the magnitude, is never
    // longer than the intensity.
    double largest = 0.0;
    double smallest = 0.0;
    for (const Record& record : records.written) {
        largest = std::max(largest, record.intensity);
        smallest = std::min(smallest, record.intensity);
    }

    // A list too strong for the 8-character fields is written scaled, intensities and sigmas alike:
    // wider fields would leave the columns that every reader of the format takes (cctbx refuses
    // them or reads the leading digits as the intensity and the rest as sigma).
    const int largestExponent = decimalScaleFor(largest);
    const int smallestExponent = decimalScaleFor(smallest);
    const int exponent = std::max(largestExponent, smallestExponent);
    const double divisor = std::pow(10.0, exponent);
    if (exponent > 0) {
        const bool byLargest = largestExponent >= smallestExponent;
        logMessage(std::string("HKL: the ") + (byLargest ? "largest" : "most negative") + " intensity, " +
                       numberToString(byLargest ? largest : smallest) +
                       ", does not fit the 8-character fields of the format; every intensity and sigma is written "
                       "divided by 10^" + numberToString(exponent) + ".",
                   KRV::Warning);
    }

    // The narrowest of the formats that holds both extremes.
    const auto holdsList = [&](ValueField field) {
        return fitsField(field, largest / divisor) && fitsField(field, smallest / divisor);
    };
    ValueField field = &HKLfileImportExport::getF8_0;
    if (holdsList(&HKLfileImportExport::getF8_2)) {
        field = &HKLfileImportExport::getF8_2;
    } else if (holdsList(&HKLfileImportExport::getF8_1)) {
        field = &HKLfileImportExport::getF8_1;
        logMessage("HKL Format changed to (3I4 2F8.1)", KRV::Warning);
    } else {
        logMessage("HKL Format changed to (3I4 2F8.0)", KRV::Warning);
    }

    for (const Record& record : records.written) {
        // A negative intensity (a weak reflection below its background) is an ordinary value of the
        // format; its sigma is the counting estimate of its magnitude, as for a positive one.
        out << getI4(record.h) << getI4(record.k) << getI4(record.l) << field(record.intensity / divisor)
            << field(std::sqrt(std::fabs(record.intensity)) / divisor) << '\n';
    }
    if (records.originLeftOut)
        logMessage("HKL: the reflection 0 0 0 (the direct beam) is not written; readers of the format take "
                   "it for the end of the list.",
                   KRV::Warning);
    if (records.indexBeyondI4 > 0)
        logMessage("HKL: " + reflectionsAre(records.indexBeyondI4) +
                       " not written: an index lies outside -999 to 9999, which the 4-character index fields of "
                       "the format cannot hold.",
                   KRV::Warning);
    if (records.notFinite > 0)
        logMessage("HKL: " + reflectionsAre(records.notFinite) +
                       " not written: the intensity is not a finite number (NaN or infinite).",
                   KRV::Warning);
    if (!finish())
        return false;
    if (recordsWritten)
        *recordsWritten = records.written.size();
    return true;
}
