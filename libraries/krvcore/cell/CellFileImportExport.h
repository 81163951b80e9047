// The cell file: three reciprocal base vectors in pixels, as 36-byte binary (version 1) or text (version 2).
#pragma once

#include <string>

#include "tyxcore/TyxExport.h"

class UnitCell;

// Version 1: nine little-endian float32, x of a, b, c, then y, then z. Version 2: eleven text
// lines, of which the three vector lines (written to read back exactly) and the lattice that the
// comment of line 9 names are read back; the other lines are for the reader's information. A
// reader tells them apart by the first line ("#KRVCELLVERSION 2") and else by the length of 36
// bytes. Arrays hold x, y, z.
// Every function returns false on failure and logs why (a refused line by its number); a failed
// read changes nothing, a failed save leaves a previous file as it was. Vectors that span no cell
// (zero, parallel, coplanar or not finite) are neither written nor read.
class KRV_EXPORT CellFileImportExport {
public:
    // `latticeNamed`, when given, says whether the file named the cell's lattice; a cell of a file
    // that names none (version 1, and version 2 as written before) is primitive, of type aP.
    static bool loadCellFile(const std::string& fileName, UnitCell* cell, double pixelSize,
                             bool* latticeNamed = nullptr);
    static bool loadCellFile(const std::string& fileName, double* a, double* b, double* c, double pixelSize);
    static bool loadCellFile_version_1(const std::string& fileName, double* a, double* b, double* c);
    // The cell becomes reciprocal and primitive; its pixel size stays.
    static bool loadCellFile_version_1(const std::string& fileName, UnitCell* cell);
    // The cell becomes reciprocal with the given pixel size, and of the lattice type, centring,
    // case and quality index that line 9 names; primitive, of type aP, when it names none.
    static bool loadCellFile_version_2(const std::string& fileName, UnitCell* cell, double pixelSize,
                                       bool* latticeNamed = nullptr);

    static bool writeCellFile_version_1(const std::string& fileName, double* a, double* b, double* c);
    // The base vectors as they are: the caller passes a reciprocal cell.
    static bool writeCellFile_version_1(const std::string& fileName, UnitCell* cell);
    // A real cell is written as its reciprocal; the given cell is not changed. Line 9 names the
    // crystal's lattice type (the real lattice's), the centring of the cell, its case and quality.
    static bool writeCellFile_version_2(const std::string& fileName, UnitCell* cell);
};
