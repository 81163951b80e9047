// Small volumes for the reflection tests: a data set of given sizes, all voxels 0, with voxels set
// by the (x, y, z) of the voxel helpers.
#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/VolumeMath.h"

class SmallVolume {
public:
    SmallVolume(unsigned int size0, unsigned int size1, unsigned int size2)
        : m_data(TyxMRCData::Create3D(size0, size1, size2))
    {
        if (!m_data)
            throw std::runtime_error("cannot create the test volume");
        for (unsigned int c = 0; c < m_data->GetChunkCount(); ++c) {
            short* chunk = m_data->GetChunkPointer(c);
            std::fill(chunk, chunk + m_data->GetChunkSize(), short(0));
        }
    }
    void set(int x, int y, int z, short value)
    {
        if (VolumeMath::calcIndex(x, y, z, m_data.get()) < 0)
            throw std::out_of_range("voxel outside the test volume");
        m_data->GetValue(unsigned(x), unsigned(y), unsigned(z)) = value;
    }
    int index(int x, int y, int z) const { return int(VolumeMath::calcIndex(x, y, z, m_data.get())); }
    TyxMRCData* get() const { return m_data.get(); }

private:
    std::unique_ptr<TyxMRCData> m_data;
};
