// The HKL file: indexed reflections as fixed-column records h k l I sigma, format (3I4 2F8.2).
#pragma once

#include <cstddef>
#include <string>

#include "krvcore/data/ReflexVector.h"
#include "tyxcore/TyxExport.h"

// The value fields of a file are F8.2 while the largest intensity M of its records stays below
// 100000, then F8.1, and F8.0 from 1000000; the most negative intensity, whose sign takes one of
// the 8 characters, may ask for a coarser format too (F8.2 holds -9999.99 at most). Only the records
// written count: a reflection left out does not scale the others. The records always keep the
// columns 3I4, 2F8 that the readers of the format (SHELX HKLF 4) take: a list too strong for F8.0
// (M from 99999999.5 on) is written with every intensity and sigma divided by the smallest power of
// ten that brings it within F8.0, and the factor is named in the log. Sigma is the square root of
// the intensity's magnitude, negative intensities included. Values are rounded half away from zero.
class KRV_EXPORT HKLfileImportExport {
public:
    // Sorts the list by (h, k, l) and writes one record per h k l of the indexed reflections (those
    // without the not-indexed marker). Peaks indexed alike (a spot the peak search found as two)
    // are one record with their intensities summed, and the log counts them; the list keeps them.
    // A reflection without a valid record is left out, with a warning in the log that counts them:
    // 0 0 0 (the direct beam), which readers of the format take for the end of the file, an index
    // outside -999 to 9999 (I4), and an intensity that is not finite. Readers such as cctbx refuse
    // a whole file for one record with an error field. A null list leaves an empty file.
    // Returns false, with an error in the log, when the file cannot be opened or written
    // completely; a previous file is then kept. `recordsWritten`, when given, receives the number
    // of records in the file (0 on failure).
    static bool saveHKLFile(ReflexVector* reflections, std::string fileName, std::size_t* recordsWritten = nullptr);

private:
    friend struct HKLfileFormatterPeer;  // the formatter tests
    // n is the scaled value rounded half away from zero; 0 gives "0.00" in the field. A value
    // that does not fit gives the field's error text, which the writer never lets into a file.
    static std::string getI4(int value);
    static std::string getF8_2(double value);
    static std::string getF8_1(double value);
    static std::string getF8_0(double value);
};
