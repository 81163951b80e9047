// An indexed reflection of any intensity, negative and not-finite ones included, as the integration
// over a grown reflection may leave it; setIntensity refuses those.
#pragma once

#include "krvcore/data/Reflex.h"

struct AnyIntensityReflex : Reflex {
    AnyIntensityReflex(int h, int k, int l, double value) : Reflex(0, 0, 0)
    {
        setHKL(h, k, l);
        intensity = value;
    }
};
