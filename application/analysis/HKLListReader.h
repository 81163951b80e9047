// The reader of HKL files for the HKL comparison: HKLF 4 records or blank-separated values, one reflection a line.
#pragma once

#include <string>
#include <vector>

#include "analysis/HKLRecord.h"

namespace HKLListReader {

using HKLList = std::vector<HKLRecord>;

// A new list with one record per line of the file, in file order; null, with the reason in
// `error`, when the file cannot be read or a line is no reflection. Lines are HKLF 4 records
// (3I4 2F8, then optionally the batch number I4, blank for 0, and direction cosines 6F8) or
// blank-separated values h k l I [sigma [sixth]]; blank lines are skipped and lines with a
// negative intensity dropped. The layout of most lines (fixed columns where as many stand in
// them as not) is the file's, and every line is read in it: in fixed columns, values that fill
// their fields without a blank between them are told apart by the columns, and a line that does
// not fill them (a file cut inside a record, a damaged first record) is refused. Every line holds
// as many values as the first record (in fixed columns: the fields after sigma up to the last
// one that is not blank). In a file of fixed columns the HKLF 4 end record (0 0 0 in the index
// columns) ends the list. A leading UTF-8 byte-order mark is skipped, and so is a DOS
// end-of-file byte after which only blanks and line breaks follow. Lines end with LF, CR LF or a
// lone CR, the last one included, which must end too (or at the DOS end-of-file byte).
HKLList* read(const std::string& fileName, std::string* error = nullptr);

}  // namespace HKLListReader
