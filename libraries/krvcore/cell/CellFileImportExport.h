// The cell file: three reciprocal base vectors in pixels, as 36-byte binary (version 1) or text (version 2).
#pragma once

#include <string>

#include "tyxcore/TyxExport.h"

class UnitCell;

// Version 1: nine little-endian float32, x of a, b, c, then y, then z. Version 2: eleven text
// lines, of which only the three vector lines are read back. A reader tells them apart by the
// first line ("#KRVCELLVERSION 2") and else by the length of 36 bytes. Arrays hold x, y, z.
// Every function returns false on failure and logs why (a refused line by its number); a failed
// read changes nothing, a failed save leaves a previous file as it was. Vectors that span no cell
// (zero, parallel, coplanar or not finite) are neither written nor read.
class KRV_EXPORT CellFileImportExport {
public:
    static bool loadCellFile(const std::string& fileName, UnitCell* cell, double pixelSize);
    static bool loadCellFile(const std::string& fileName, double* a, double* b, double* c, double pixelSize);
    static bool loadCellFile_version_1(const std::string& fileName, double* a, double* b, double* c);
    // The cell becomes reciprocal and primitive; its pixel size stays.
    static bool loadCellFile_version_1(const std::string& fileName, UnitCell* cell);
    // The cell becomes reciprocal and primitive with the given pixel size.
    static bool loadCellFile_version_2(const std::string& fileName, UnitCell* cell, double pixelSize);

    static bool writeCellFile_version_1(const std::string& fileName, double* a, double* b, double* c);
    // The base vectors as they are: the caller passes a reciprocal cell.
    static bool writeCellFile_version_1(const std::string& fileName, UnitCell* cell);
    // A real cell is written as its reciprocal; the given cell is not changed.
    static bool writeCellFile_version_2(const std::string& fileName, UnitCell* cell);
};
