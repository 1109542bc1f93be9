#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The program's command line: --help, --version and one project file to
// open. It is read twice: on the raw arguments before the application object
// exists (so --help and --version need no display), and on what Qt leaves
// after it took its own options (-platform, -display, ...), where anything
// unknown is an error.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum class Action { Run, Help, Version, Error };

    // p_arguments starts with the program name. p_strict: unknown options are errors.
    static CommandLine parse(const QStringList &p_arguments, bool p_strict);

    Action action() const { return m_action; }
    // Absolute path of the project file to open; empty when none was given.
    QString projectFile() const { return m_projectFile; }
    // What to print for Help, Version and Error.
    QString text() const { return m_text; }

    static QString helpText(const QString &p_program);
    static QString versionText();

private:
    Action m_action = Action::Run;
    QString m_projectFile;
    QString m_text;
};
