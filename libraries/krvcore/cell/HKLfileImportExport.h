// The HKL file: indexed reflections as fixed-column records h k l I sigma, format (3I4 2F8.2).
#pragma once

#include <string>

#include "krvcore/data/ReflexVector.h"
#include "tyxcore/TyxExport.h"

// The value fields of a file are F8.2 while the largest intensity M of the list stays below
// 100000, then F8.1, and F8.0 from 1000000. The records always keep the columns 3I4, 2F8 that
// the readers of the format (SHELX HKLF 4) take: a list too strong for F8.0 (M from 99999999.5
// on) is written with every intensity and sigma divided by the smallest power of ten that brings M
// within F8.0, and the factor is named in the log. A value that does not fit its field is written
// as the field's error text; the record keeps its width.
class KRV_EXPORT HKLfileImportExport {
public:
    // Sorts the list by (h, k, l) and writes one record per reflection whose indices are all
    // at most 100000, except 0 0 0 (the direct beam), which readers of the format take for the
    // end of the file; leaving it out is logged as a warning. A null list leaves an empty file.
    // Returns false, with an error in the log, when the file cannot be opened or written
    // completely; a previous file is then kept.
    static bool saveHKLFile(ReflexVector* reflections, std::string fileName);

private:
    friend struct HKLfileFormatterPeer;  // the formatter tests
    // n is the scaled value plus 0.5, truncated toward zero; 0 gives "0.00" in the field.
    static std::string getI4(int value);
    static std::string getF8_2(double value);
    static std::string getF8_1(double value);
    static std::string getF8_0(double value);
};
