// Reader of the fine-calibration table: rows of camera length, slope and intercept.
#pragma once

#include <string>

#include "tyxcore/TyxExport.h"

class KRV_EXPORT FineCalibrationImport {
public:
    // Returns one row of three doubles (camera length in mm, slope, intercept) per data line and sets
    // *count to the number of rows; null, with *count unchanged, for a missing file, one without
    // rows, or one with a line longer than a text line may be, or whose last row or comment has no
    // line break (an Error). A line that does not hold three finite numbers, each ended by a blank,
    // a comment or the line end, or holds anything after them but blanks and a comment, is skipped
    // with a Warning naming it; blank lines hold no row, and a byte-order mark before the first line
    // is no part of it. The caller frees each row and the array with delete[]. *empty, when given,
    // tells a null that stands for a table read whole that holds no rows (comments and blank lines
    // only, or nothing), which is no fault, from one that stands for a table that could not be read.
    static double** initFineCalibration(std::string fileName, int* count, bool* empty = nullptr);
};
