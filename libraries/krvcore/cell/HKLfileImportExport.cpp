#include "krvcore/cell/HKLfileImportExport.h"

#include <charconv>
#include <cmath>
#include <fstream>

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

// The decimal text of the scaled value plus 0.5, truncated toward zero. Taken from the double
// itself, so values beyond any integer type keep all their digits; false for NaN and infinity.
bool roundedText(double scaled, std::string& text, bool& isZero)
{
    const double n = std::trunc(scaled + 0.5);
    if (!std::isfinite(n))
        return false;
    isZero = n == 0.0;
    char buffer[400];  // the largest double has 309 integer digits
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n, std::chars_format::fixed, 0);
    text.assign(buffer, result.ptr);
    return true;
}

// F8.x: the text of n with a point before its last `places` digits, no integer digit when the
// integer part is 0 (".50"), at most 7 characters of n.
std::string fixedPointField(double value, double scale, int places)
{
    const std::string error = "     err";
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
    const std::string error = "     err";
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

// From this largest intensity on, F8.0 has no room for the list: 99999999.5 rounds to nine digits.
constexpr double kBeyondF8 = 99999999.5;

// The smallest power of ten (its exponent) that brings the largest intensity within F8.0.
int decimalScaleFor(double largest)
{
    int exponent = 0;
    while (largest / std::pow(10.0, exponent) >= kBeyondF8)
        ++exponent;
    return exponent;
}

}  // namespace

std::string HKLfileImportExport::getI4(int value)
{
    if (value < -999 || value > 9999)
        return " err";
    return rightAligned(numberToString(value), 4);
}

std::string HKLfileImportExport::getF8_2(double value) { return fixedPointField(value, 100.0, 2); }
std::string HKLfileImportExport::getF8_1(double value) { return fixedPointField(value, 10.0, 1); }
std::string HKLfileImportExport::getF8_0(double value) { return integerField(value); }

bool HKLfileImportExport::saveHKLFile(ReflexVector* reflections, std::string fileName)
{
    TyxAtomicFile file(fileName);
    if (!file.isOpen()) {
        logMessage("ERROR: Error while opening file to write " + fileName, KRV::Error);
        return false;
    }
    const auto finish = [&file, &fileName] {
        if (file.commit())
            return true;
        logMessage("ERROR: Error while writing file " + fileName, KRV::Error);
        return false;
    };
    if (!reflections)
        return finish();
    std::ofstream& out = file.stream();

    reflections->sortReflectionsByHKL();
    // Infinite intensities have no width; they are written as error fields.
    double largest = 0.0;
    for (const Reflex* reflex : *reflections) {
        if (reflex && std::isfinite(reflex->getIntensity()) && reflex->getIntensity() > largest)
            largest = reflex->getIntensity();
    }

    // A list too strong for the 8-character fields is written scaled, intensities and sigmas alike:
    // wider fields would leave the columns that every reader of the format takes (cctbx refuses
    // them or reads the leading digits as the intensity and the rest as sigma).
    const int exponent = decimalScaleFor(largest);
    const double divisor = std::pow(10.0, exponent);
    if (exponent > 0) {
        logMessage("HKL: the largest intensity, " + numberToString(largest) +
                       ", does not fit the 8-character fields of the format; every intensity and sigma is written "
                       "divided by 10^" + numberToString(exponent) + ".",
                   KRV::Warning);
        largest /= divisor;
    }

    std::string (*field)(double) = &HKLfileImportExport::getF8_2;
    if (largest >= 1000000.0) {
        field = &HKLfileImportExport::getF8_0;
        logMessage("HKL Format changed to (3I4 2F8.0)", KRV::Warning);
    } else if (largest >= 100000.0) {
        field = &HKLfileImportExport::getF8_1;
        logMessage("HKL Format changed to (3I4 2F8.1)", KRV::Warning);
    }

    bool originLeftOut = false;
    for (const Reflex* reflex : *reflections) {
        if (!reflex || reflex->getH() > 100000 || reflex->getK() > 100000 || reflex->getL() > 100000)
            continue;
        // The record 0 0 0 marks the end of the list for the readers of this format (SHELX HKLF 4):
        // written among the sorted records, it would hide every record after it. The origin of
        // reciprocal space is the direct beam, no reflection of the crystal.
        if (reflex->getH() == 0 && reflex->getK() == 0 && reflex->getL() == 0) {
            originLeftOut = true;
            continue;
        }
        const double intensity = reflex->getIntensity();
        out << getI4(reflex->getH()) << getI4(reflex->getK()) << getI4(reflex->getL()) << field(intensity / divisor)
            << field(std::sqrt(intensity) / divisor) << '\n';
    }
    if (originLeftOut)
        logMessage("HKL: the reflection 0 0 0 (the direct beam) is not written; readers of the format take "
                   "it for the end of the list.",
                   KRV::Warning);
    return finish();
}
