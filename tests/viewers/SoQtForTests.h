// SoQt and the volume nodes, set up once per test program on a hidden top-level widget.
#pragma once

#include <QWidget>

#include <Inventor/Qt/SoQt.h>

#include "viewers/volume/SoVolumeRendering.h"

inline void initSoQtForTests()
{
    static QWidget* topLevel = nullptr;
    if (topLevel)
        return;
    topLevel = new QWidget();
    SoQt::init(topLevel);
    SoVolumeRendering::init();
}
