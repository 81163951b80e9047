// A program that registers two data sets and returns from main without releasing them, so that a
// test sees what the registry does at process exit.
#include <QString>

#include "shell/MRCDataHandler.h"

int main()
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    for (int i = 0; i < 2; ++i) {
        TyxMRCData* data = TyxMRCData::Create3D(8, 8, 4);
        if (!data)
            return 2;
        data->header.type = mrcH::TILT_SERIES;
        data->header.nx = 8;
        data->header.m_pixelsize = 1.5f;
        if (registry->AddVolume(data, QString("held%1.mrc").arg(i)) != i)
            return 3;
    }
    return 0;
}
