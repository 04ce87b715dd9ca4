#include "editor/AddressOpener.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brevaro
{

namespace
{
/** In the handler's process, between fork and exec: marks every descriptor above the standard three
    close-on-exec, so that neither the handler nor the browser it starts keeps the host's files, sockets or
    pipe ends open for as long as it runs. The report pipe stays usable until the exec closes it. Only
   async-signal-safe calls; `descriptorLimit` is worked out before the fork. */
void keepOnlyStandardDescriptorsAcrossExec (int reportDescriptor, int descriptorLimit) noexcept
{
    if (close_range (3, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;

    // Kernels before 5.11 know close_range without the flag: close all but the report pipe instead.
    const auto report = static_cast<unsigned> (reportDescriptor);
    const bool belowClosed = report <= 3u || close_range (3u, report - 1u, 0) == 0;
    if (belowClosed && close_range (std::max (report + 1u, 3u), ~0u, 0) == 0)
        return;

    // Kernels before 5.9: every descriptor the process may hold, one by one.
    for (int descriptor = 3; descriptor < descriptorLimit; ++descriptor)
        fcntl (descriptor, F_SETFD, FD_CLOEXEC);
}

int openDescriptorLimit() noexcept
{
    rlimit limit {};
    if (getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur > 1u << 30)
        return 1 << 20;
    return static_cast<int> (limit.rlim_cur);
}
} // namespace

bool isOpenableAddress (const juce::String& address)
{
    if (!(address.startsWith ("https://") || address.startsWith ("mailto:")))
        return false;

    for (auto character : address)
        if (character <= ' ' || character == 0x7f)
            return false;

    return true;
}

bool openAddress (const juce::String& address)
{
    if (!isOpenableAddress (address))
        return false;

    // Everything the children use is prepared here: between fork and exec only async-signal-safe calls run.
    const juce::String programName ("xdg-open");
    char* const arguments[]
        = { const_cast<char*> (programName.toRawUTF8()), const_cast<char*> (address.toRawUTF8()), nullptr };

    const int descriptorLimit = openDescriptorLimit();

    // The pipe closes on a successful exec; a failing exec writes its errno into it first.
    int execReport[2];
    if (pipe2 (execReport, O_CLOEXEC) != 0)
        return false;

    const pid_t child = fork();

    if (child == 0)
    {
        // The handler runs as a grandchild that the init process reaps, so no zombie is left behind and the
        // host never waits for a browser.
        const pid_t handler = fork();

        if (handler == 0)
        {
            const int devNull = open ("/dev/null", O_RDWR);
            if (devNull >= 0)
            {
                dup2 (devNull, STDIN_FILENO);
                dup2 (devNull, STDOUT_FILENO);
                dup2 (devNull, STDERR_FILENO);
            }

            keepOnlyStandardDescriptorsAcrossExec (execReport[1], descriptorLimit);

            execvp (arguments[0], arguments);
            const int error = errno;
            [[maybe_unused]] const auto written = write (execReport[1], &error, sizeof (error));
            _exit (127);
        }

        if (handler < 0)
        {
            const int error = errno;
            [[maybe_unused]] const auto written = write (execReport[1], &error, sizeof (error));
        }

        _exit (0);
    }

    close (execReport[1]);

    if (child < 0)
    {
        close (execReport[0]);
        return false;
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    int execError = 0;
    ssize_t got = 0;
    do
        got = read (execReport[0], &execError, sizeof (execError));
    while (got < 0 && errno == EINTR);

    close (execReport[0]);
    return got == 0;
}

} // namespace brevaro
