// Registers the volume-rendering node classes with Coin. Call once after SoDB (SoQt::init does
// that) and before the first node is made; later calls do nothing.
#pragma once

class SoVolumeRendering {
public:
    static void init();
};
