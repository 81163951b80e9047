// The peak file (".peaks", version 2): a reflection list as centres relative to the volume centre.
#pragma once

#include <string>

#include "krvcore/data/ReflexVector.h"
#include "tyxcore/TyxExport.h"

// Numbers are written and read in the C locale, whatever locale the program runs in.
class KRV_EXPORT PeakFileImportExport {
public:
    // Writes the centres of the given code (1 maximum voxel, 2 arithmetic mean, 3 weighted
    // mean), shifted by the integer halves of nx, ny, nz; with `onlyIndexed` only the indexed
    // reflections. Returns false, with a log message, and leaves a previous file as it was when
    // the list is null, a value to write is not a finite number, or the file cannot be written
    // completely.
    static bool writePeakFile_version_2(const std::string& fileName, const ReflexVector* reflections, int code,
                                        int nx, int ny, int nz, double tiltPosition1, double tiltPositionN,
                                        double pixelSize, double cameraLength, double diffLens, bool onlyIndexed);

    // Checks the version line and reads the file into the list.
    static bool loadPeakFile(const std::string& fileName, ReflexVector* reflections);
    // Empties the list, then appends one unindexed reflection per line. Every refusal logs an
    // Error naming the file and the line; the reflections read before it stay in the list.
    static bool loadPeakFile_version_2(const std::string& fileName, ReflexVector* reflections);
};
