// The viewers and the analysis front ends, installed for the shell as long as this object lives.
#pragma once

#include "analysis/AnalysisServicesImpl.h"
#include "shell/AnalysisServices.h"
#include "shell/ViewerServices.h"
#include "viewers/ViewerServicesImpl.h"

// The main window enables the actions of subsystems 5 and 6 only when it finds their services at
// construction, so this object must be made before the main window and outlive it.
class ProgramServices {
public:
    ProgramServices()
        : previousViewers(ViewerServices::install(&viewers)), previousAnalysis(AnalysisServices::install(&analysis))
    {
    }
    ~ProgramServices()
    {
        AnalysisServices::install(previousAnalysis);
        ViewerServices::install(previousViewers);
    }
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

private:
    ViewerServicesImpl viewers;
    AnalysisServicesImpl analysis;
    ViewerServices* previousViewers;
    AnalysisServices* previousAnalysis;
};
