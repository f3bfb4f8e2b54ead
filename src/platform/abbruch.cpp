/*
 * Keeps what a stopping signal must undo in file-level storage: the setters fill it during normal
 * running, the handler reads it. A pid above 0, or a flag beside the path and the terminal
 * settings, tells the handler that an item is present. None of it takes effect before
 * installieren() has run.
 */
#include "abbruch.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace platform::abbruch {
namespace {

std::atomic<pid_t> kind{0};
char datei[4096];
std::atomic<bool> hatDatei{false};
termios terminal{};
std::atomic<bool> hatTerminal{false};

void aufraeumen(int signal)
{
    // kill() with pid 0 would signal the whole process group, so 0 must not get through.
    if (const pid_t pid = kind.load(); pid > 0)
        ::kill(pid, SIGTERM);
    if (hatDatei.load())
        ::unlink(datei);
    if (hatTerminal.load()) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
        const char newline = '\n';
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, &newline, 1);
    }
    // Raised again under the default action, so that the parent sees a process ended by this
    // signal. It stays blocked until the handler returns and is delivered then.
    struct sigaction standard;
    std::memset(&standard, 0, sizeof standard);
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

} // namespace

void installieren()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = aufraeumen;
    // One tidy-up at a time: the others wait while it runs.
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void setKind(pid_t pid)
{
    kind.store(pid);
}

bool setDatei(const QByteArray &path)
{
    // The flag is down while the buffer changes: a signal in between must not unlink a half-copied
    // path.
    hatDatei.store(false);
    if (path.isEmpty())
        return true;
    // The terminating zero needs a byte too, so 4095 bytes is the longest path accepted.
    if (path.size() >= qsizetype(sizeof datei))
        return false;
    std::memcpy(datei, path.constData(), size_t(path.size()));
    datei[path.size()] = '\0';
    hatDatei.store(true);
    return true;
}

void setTerminal(const termios *saved)
{
    hatTerminal.store(false);
    if (!saved)
        return;
    terminal = *saved;
    hatTerminal.store(true);
}

} // namespace platform::abbruch
