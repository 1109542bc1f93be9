#pragma once

#include <QByteArray>
#include <QString>

// Reads a project chosen for import on a thread of its own, so that a named
// pipe, a device or a share that does not answer cannot hold the GUI thread:
// the caller's event loop keeps turning and gives up after the deadline. Only
// a regular file that reads as a project is accepted.
class ProjectImport
{
public:
    static constexpr int DefaultDeadlineMs = 10000;

    struct Result
    {
        bool ok = false;
        QByteArray bytes;
        QString error;   // the reason, for the operator
    };

    // Blocks the caller only inside a local event loop; a read still hanging
    // at the deadline is left to its thread, which owns everything it touches.
    static Result read(const QString &p_path, int p_deadlineMs = DefaultDeadlineMs);

private:
    static Result readOnThread(const QString &p_path);
};
