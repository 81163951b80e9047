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

// The save dialog of a data set's MRC file, starting at `proposal`: the name chosen, with the MRC
// filter's suffix added where it lacks it (withFilterSuffix), so that the open and save dialogs list
// the file; empty when the dialog was cancelled. A dialog among several of one command names its
// data set in its title ("<handle>:<name>"), after the dialog's own words.
QString askMRCFileNameToSave(QWidget* parent, const QString& proposal, const QString& dataSetName = QString());
