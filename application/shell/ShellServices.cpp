// Where the program installs the viewer and analysis services for the shell.
#include "shell/AnalysisServices.h"
#include "shell/ViewerServices.h"

namespace {
ViewerServices* viewerServices = nullptr;
AnalysisServices* analysisServices = nullptr;
}  // namespace

// Hands back the services installed before, so that a caller can put them back later; nothing is
// deleted here, and null uninstalls.
ViewerServices* ViewerServices::install(ViewerServices* services)
{
    ViewerServices* before = viewerServices;
    viewerServices = services;
    return before;
}

ViewerServices* ViewerServices::installed() { return viewerServices; }

// Swaps independently of the viewer services: installing one leaves the other as it is.
AnalysisServices* AnalysisServices::install(AnalysisServices* services)
{
    AnalysisServices* before = analysisServices;
    analysisServices = services;
    return before;
}

AnalysisServices* AnalysisServices::installed() { return analysisServices; }
