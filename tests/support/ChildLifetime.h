#pragma once

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Ties a process that a test starts (a server, a display, a peer) to the
// test process: when the test process ends in any way, a crash and SIGKILL
// included, the kernel sends the child SIGTERM, so that no server keeps
// running with its port after a crashed run. SIGTERM rather than SIGKILL: a
// wrapper such as timeout(1) or a forking daemon then ends its own children.
// The kernel watches the thread that starts the child, so a fixture that
// calls this starts its child from a thread that lives as long as it does
// (the main thread, as all of them do).
inline void EndWithTestProcess(QProcess& process)
{
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        // Between fork and exec: only async-signal-safe calls.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The test process ended before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
    });
}
