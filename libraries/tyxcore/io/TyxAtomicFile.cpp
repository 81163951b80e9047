// Saving a file so that it is either replaced whole or left exactly as it was.
#include "tyxcore/io/TyxAtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A name no other save uses: the process id tells processes apart, the counter saves within one,
// and the random part a process that reuses the id of one that left a file behind.
std::string temporaryNameFor(const fs::path& target)
{
    static std::atomic<unsigned long> counter{0};
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return (folder / ("." + target.filename().string() + ".save-" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter++) + "-" + std::to_string(random() % 1000000)))
        .string();
}

// Creates the file exclusively, so that a file of that name that somebody else made is never
// taken over; the umask applies to its permissions as to any new file.
bool createExclusively(const std::string& name, const struct stat* permissionsOf)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (permissionsOf)
        ::fchmod(fd, permissionsOf->st_mode & 07777);
    ::close(fd);
    return true;
}

}  // namespace

std::string fileErrorText(int errorNumber)
{
    return std::generic_category().message(errorNumber);
}

void TyxAtomicFile::noteFailure(int error)
{
    if (m_error == 0)
        m_error = error;
}

std::string TyxAtomicFile::failureReason() const
{
    return m_error != 0 ? fileErrorText(m_error) : std::string("the system reported no reason");
}

TyxAtomicFile::TyxAtomicFile(const std::string& target) : m_target(target)
{
    m_stream.imbue(std::locale::classic());
    if (target.empty()) {
        noteFailure(ENOENT);
        return;
    }

    std::error_code ignored;
    if (fs::is_symlink(fs::symlink_status(target, ignored))) {
        const fs::path resolved = fs::weakly_canonical(target, ignored);
        if (!resolved.empty())
            m_target = resolved.string();
    }

    struct stat existing {};
    const bool exists = ::stat(m_target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        noteFailure(EISDIR);
        return;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        m_stream.open(m_target, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!m_stream.is_open())
            noteFailure(errno);
        return;
    }
    if (exists && ::access(m_target.c_str(), W_OK) != 0) {
        noteFailure(errno);
        return;
    }

    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryNameFor(m_target);
        if (createExclusively(name, exists ? &existing : nullptr)) {
            m_temporary = name;
            break;
        }
        if (errno != EEXIST) {
            noteFailure(errno);
            return;
        }
    }
    if (m_temporary.empty()) {
        noteFailure(EEXIST);
        return;
    }
    m_stream.open(m_temporary, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!m_stream.is_open()) {
        noteFailure(errno);
        discard();
    }
}

TyxAtomicFile::~TyxAtomicFile()
{
    if (!m_finished)
        discard();
}

bool TyxAtomicFile::isOpen() const
{
    return m_stream.is_open();
}

std::ofstream& TyxAtomicFile::stream()
{
    return m_stream;
}

bool TyxAtomicFile::commit()
{
    if (m_finished || !m_stream.is_open()) {
        discard();
        return false;
    }
    // A write that failed before set errno last (the writers stop at a failed stream).
    if (m_stream.fail())
        noteFailure(errno);
    // A full disk often shows only when the last buffered bytes are flushed on closing.
    errno = 0;
    m_stream.close();
    const bool written = !m_stream.fail();
    if (!written)
        noteFailure(errno);
    if (m_temporary.empty()) {
        m_finished = true;
        return written;
    }
    if (written) {
        if (std::rename(m_temporary.c_str(), m_target.c_str()) == 0) {
            m_temporary.clear();
            m_finished = true;
            return true;
        }
        noteFailure(errno);
    }
    discard();
    return false;
}

void TyxAtomicFile::discard()
{
    // A writer that found its stream failed gives the save up at once: the failed write set errno.
    if (!m_finished && m_stream.is_open() && m_stream.fail())
        noteFailure(errno);
    m_finished = true;
    if (m_stream.is_open())
        m_stream.close();
    if (!m_temporary.empty()) {
        std::remove(m_temporary.c_str());
        m_temporary.clear();
    }
}
