// Saving a file so that it is either replaced whole or left exactly as it was.
#pragma once

#include <fstream>
#include <string>

#include "tyxcore/TyxExport.h"

// The system's text for an errno value ("No space left on device"), the same under any locale.
TYX_EXPORT std::string fileErrorText(int errorNumber);

// The bytes go to a temporary file beside the target, and `commit` renames it over the target only
// after the stream has reported success on closing. Any failure (a full disk, a file-size limit, a
// cancelled save, an exception that destroys the object before `commit`) removes the temporary file
// and leaves a previous file byte for byte as it was.
//
// A target that exists but is no regular file (a device such as /dev/null, a pipe) cannot be
// replaced by renaming; it is written directly, as an ordinary open would. A symbolic link is
// followed: the file it names is replaced and the link stays. A read-only target is refused as an
// ordinary open would refuse it. A new file gets the permissions the process's umask gives; a
// replaced one keeps its own.
//
// The stream writes numbers in the classic "C" locale, whatever the global locale is.
class TYX_EXPORT TyxAtomicFile {
public:
    explicit TyxAtomicFile(const std::string& target);
    // Discards the save unless it was committed.
    ~TyxAtomicFile();
    TyxAtomicFile(const TyxAtomicFile&) = delete;
    TyxAtomicFile& operator=(const TyxAtomicFile&) = delete;

    // False when nothing can be written: the folder is missing or not writable, the target is a
    // folder or read-only.
    bool isOpen() const;
    std::ofstream& stream();
    // Closes the stream and puts the file in place. False when the file could not be opened, a write
    // or the close failed, or the rename failed; the target is then as it was and no temporary file
    // is left. A second call returns false.
    bool commit();
    // Gives the save up: the temporary file goes, the target stays as it was.
    void discard();
    // Why the file could not be opened or written, as the system says it ("No space left on
    // device", "Permission denied", "Is a directory", ...), for the message of a failed save.
    std::string failureReason() const;

private:
    std::string m_target;     // the file replaced (a symbolic link resolved)
    std::string m_temporary;  // empty when the target is written directly
    std::ofstream m_stream;
    bool m_finished = false;
    int m_error = 0;  // the errno of the first failure, 0 while none is known

    void noteFailure(int error);
};
