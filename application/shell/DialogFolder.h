// The one folder every file dialog of the program starts in.
#pragma once

#include <QString>

#include <string>

// The folder of the current data set's file when that folder exists, else the user's home folder.
// Never the working directory: that is the run's temporary output folder, removed at exit.
QString dialogStartFolder();

// Where a dialog that proposes a file name starts: a relative name is placed in dialogStartFolder(),
// an absolute one stays as it is.
QString dialogStartPath(const QString& proposedName);

// The rule itself, for a data set registered under dataSetFileName ("" when there is none).
QString dialogStartFolderFor(const QString& dataSetFileName);

// Where a product of the data set that no dialog names is written: the same folder, as a file
// system name.
std::string productFolderFor(const QString& dataSetFileName);
