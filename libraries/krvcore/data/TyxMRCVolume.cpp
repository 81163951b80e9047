/*
 * Writes the volume's header as text and flushes standard output immediately.
 */
#include "krvcore/data/TyxMRCVolume.h"

#include <iostream>

#include "krvcore/data/TyxMRCData.h"

void TyxMRCVolume::print_MRCHeader()
{
    std::cout << mrcHeaderLines(header) << std::flush;
}
