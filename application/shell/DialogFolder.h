// The one folder every file dialog of the program starts in.
#pragma once

#include <QString>

#include <string>

class QWidget;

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

// The name a save or open dialog proposes for a file beside the data set's own: its folder, its
// file name up to that name's last "." (all of it when it has none) and the extension; fallback
// when there is no file name.
QString proposedFileNameFor(const QString& dataSetFileName, const QString& extension, const QString& fallback);

// The name as typed, with the first suffix of the chosen filter ("cell file (*.cell)" gives ".cell")
// added when the file's own name has no suffix at all, as a file dialog with a default suffix does;
// a name with another suffix is left for the caller to judge.
QString withFilterSuffix(const QString& fileName, const QString& filter);

// The save dialog of a data set's MRC file, starting at `proposal`: the name chosen, with the MRC
// filter's suffix added as withFilterSuffix adds it, so that the open and save dialogs list the file;
// empty when the dialog was cancelled.
QString askMRCFileNameToSave(QWidget* parent, const QString& proposal);
