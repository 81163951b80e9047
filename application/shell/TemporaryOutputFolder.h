// The run's private output folder: the working directory of every file written under a relative name.
#pragma once

#include <QString>

class QWidget;

// Creates a new folder, readable and writable by this user only, named by the prefix and six
// random characters, in the system's temporary folder (TMPDIR, else /tmp). Returns its path
// without a trailing slash, or "" when the temporary folder is missing or not writable.
QString makePrivateTemporaryFolder(const QString& prefix);

// Creates a folder of this run's own under the system's temporary folder, makes it the working
// directory and tests that a file can be written and removed there. Returns its path with a
// trailing slash. When no folder can be created it warns ("No permission", parent of the box:
// parent) and returns the program's folder, in which the program then works; a folder that
// cannot be written is warned about, too, and kept.
QString createTemporaryOutputFolder(QWidget* parent);

// Makes the program's folder the working directory again, removes the plain files of the
// folder (readable and writable ones, not hidden) and then the folder itself. The program's
// own folder (the fallback above) is never emptied.
void cleanAndDeleteTemporaryOutputFolder(const QString& folder);
