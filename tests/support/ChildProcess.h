// Runs test code in a child process under resource limits: a lowered address space (allocation
// failures) or a file-size limit (a full disk), so that the limits never reach the test program itself.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KRV_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRV_TEST_UNDER_ASAN 1
#endif
#endif

namespace ChildProcess {

// Exit statuses of the bodies below that are not the body's own.
constexpr int kNoLimit = 90;      // the limit could not be set
constexpr int kBadAlloc = 91;     // the body ran out of the address space it was given
constexpr int kCrashed = -2;      // the child did not exit normally (a signal)

// Runs `body` in a child process and returns its exit status and what it wrote to standard error.
inline std::pair<int, std::string> run(const std::function<int()>& body)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {-1, "pipe failed"};
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        return {-1, "fork failed"};
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDERR_FILENO);
        int status = 0;
        try {
            status = body();
        } catch (const std::bad_alloc&) {
            status = kBadAlloc;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : kCrashed, text};
}

// The address space the process uses now, in bytes; 0 when it cannot be read.
inline rlim_t addressSpaceInUse()
{
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages > 0 ? rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Limits the address space to what the process uses now plus the headroom. AddressSanitizer
// reserves more address space than any such limit, so tests that need it are skipped there.
inline bool limitAddressSpace(std::uint64_t headroomBytes)
{
    const rlim_t inUse = addressSpaceInUse();
    if (inUse == 0)
        return false;
    const rlim_t limit = inUse + rlim_t(headroomBytes);
    const rlimit value{limit, limit};
    return setrlimit(RLIMIT_AS, &value) == 0;
}

// Lets no file grow beyond `bytes`, as a full disk would: writes beyond fail with EFBIG instead of
// the process being killed by SIGXFSZ.
inline bool limitFileSize(std::uint64_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit value{rlim_t(bytes), rlim_t(bytes)};
    return setrlimit(RLIMIT_FSIZE, &value) == 0;
}

}  // namespace ChildProcess
