// A measurement in a process of its own, so that its memory, its peak and the program's registry
// are its own: the child hands its values back through a pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace ValuesFromChild {

// Every byte of the range, across as many calls as the pipe needs.
inline bool writeAll(int fd, const void* data, std::size_t bytes)
{
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t put = write(fd, at, bytes);
        if (put <= 0)
            return false;
        at += put;
        bytes -= std::size_t(put);
    }
    return true;
}

inline bool readAll(int fd, void* data, std::size_t bytes)
{
    char* at = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t got = read(fd, at, bytes);
        if (got <= 0)
            return false;
        at += got;
        bytes -= std::size_t(got);
    }
    return true;
}

}  // namespace ValuesFromChild

// Runs measure(values) in a child process and appends the values it made to `values`. False when
// the child could not be started, measure returned false, the child sent more than `most` values,
// or it did not exit normally.
template <typename T, typename Measure>
bool valuesFromChild(Measure measure, std::size_t most, std::vector<T>& values)
{
    static_assert(std::is_trivially_copyable_v<T>, "the values cross the pipe as bytes");
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::vector<T> made;
        const bool measured = measure(made);
        std::fflush(stdout);
        const std::uint64_t count = made.size();
        const bool sent = measured && ValuesFromChild::writeAll(channel[1], &count, sizeof count) &&
                          ValuesFromChild::writeAll(channel[1], made.data(), count * sizeof(T));
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::uint64_t count = 0;
    bool received = child > 0 && ValuesFromChild::readAll(channel[0], &count, sizeof count) && count <= most;
    std::vector<T> sent(received ? std::size_t(count) : 0);
    received = received && ValuesFromChild::readAll(channel[0], sent.data(), sent.size() * sizeof(T));
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !received)
        return false;
    values.insert(values.end(), sent.begin(), sent.end());
    return true;
}
