// Saving a data set as an MRC file, as an information window asks it of the operations facade.
#pragma once

#include <QString>

// One member: the facade implements it, tests use a double.
class MRCFileSaver {
public:
    MRCFileSaver() = default;
    MRCFileSaver(const MRCFileSaver&) = delete;
    MRCFileSaver& operator=(const MRCFileSaver&) = delete;
    virtual ~MRCFileSaver() = default;

    // Writes the data set of the handle to the file; true when the whole file was written.
    virtual bool SaveMRCFile(int handle, QString fileName) = 0;
};
