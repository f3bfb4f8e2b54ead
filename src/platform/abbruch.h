#pragma once

#include <QByteArray>

#include <sys/types.h>

struct termios;

// What has to be tidied when the process is stopped by a signal (Ctrl+C,
// SIGTERM, SIGHUP) while it waits for a client tool or a password: the
// tool is stopped, an unfinished file removed, the terminal's echo given
// back. Only async-signal-safe calls happen in the handler, so the values
// are kept in fixed storage.
namespace platform::abbruch {

// Installs the handler for SIGINT, SIGTERM and SIGHUP; it tidies up and
// then ends the process with the signal's default action.
void installieren();

// The running client tool (0: none).
void setKind(pid_t pid);

// An unfinished file that must not stay behind (empty: none). Paths longer
// than the fixed storage are refused with false.
bool setDatei(const QByteArray &path);

// The terminal settings to put back on standard input (nullptr: none).
void setTerminal(const termios *saved);

} // namespace platform::abbruch
