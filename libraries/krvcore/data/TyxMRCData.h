// The data set: a tilt series or volume of 16-bit voxels with its MRC header and value histogram.
#pragma once

#include <string>
#include <vector>

#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/mrcH.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/tyxarray/TyxArray.h"

// Dimensions (nx, ny, nz), one chunk per slice: chunk z holds slice z row after row, element
// y * nx + x of the chunk being column x of row y. File handlers and views take whole chunks.
//
// A data set owns its voxels and its histogram, so it cannot be copied. A derived data set is made
// with Create3D and given a copy of its source's header; voxels are copied with the array's
// element-wise assignment (target = static_cast<const TyxArray<short>&>(source)).
class KRV_EXPORT TyxMRCData : public TyxArray<short> {
public:
    TyxMRCData();
    ~TyxMRCData() override;

    TyxMRCData(const TyxMRCData&) = delete;
    TyxMRCData& operator=(const TyxMRCData&) = delete;
    using TyxArray<short>::operator=;  // element-wise: from another array or one value

    // A new data set with storage for nx * ny * nz voxels (values not set, header zero, no
    // histogram), or null when a size is 0 or the storage cannot be allocated.
    static TyxMRCData* Create3D(unsigned int nx, unsigned int ny, unsigned int nz);

    // Log the header, and the per-slice values of the extended header, as one Normal message each.
    void print_MRCHeader();
    void print_Extended_MRCHeader();

    TyxHistogram<short>* m_vostHist;  // owned; null until a reader, generator or reconstruction sets it
    mrcH header;
    // The 152-byte extended-header records of slices MRC_SLICE_LIMIT to nz - 1, which the header has
    // no room for, as the file held them: never interpreted, only written back. Empty when the data
    // set has none; an operation that keeps the slices and their per-slice values carries them over.
    std::vector<unsigned char> recordsBeyondLimit;
};

// The lines that print_MRCHeader logs, each ended by a line break.
KRV_EXPORT std::string mrcHeaderLines(const mrcH& header);

// Sets the density fields of a data set made from new values (amin, amax, amean, and rms, the
// standard deviation about the mean) from its own voxels: readers of the file scale their display by
// them, so a copy of the source's fields would misrepresent the new data. A data set read from a file
// keeps the fields as the file has them.
KRV_EXPORT void setHeaderStatistics(TyxMRCData& data);
// The same from a table of how often each value occurs among the voxels, for a caller that has
// counted them for its histogram anyway.
KRV_EXPORT void setHeaderStatistics(mrcH& header, const TyxValueTable<short>& occurrences);
