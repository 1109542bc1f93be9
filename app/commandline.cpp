/*
 * Turns an argument list into one action with its text or project path; printing and leaving are
 * up to the caller. The branches in parse are ranked: help beats version, version beats errors,
 * and errors beat a project file. With p_strict false, errors and positional arguments are
 * ignored, so the result is Help, Version or Run.
 */
#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

CommandLine CommandLine::parse(const QStringList &p_arguments, bool p_strict)
{
    QCommandLineParser parser;
    // Reads -help as --help; the parser's default would split it into the letters h, e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("project"), QString());
    // parse() only returns false on an error, where process() would print a message and end the
    // program.
    const bool parsed = parser.parse(p_arguments);
    const QString program = p_arguments.isEmpty() ? QStringLiteral("otvp") : QFileInfo(p_arguments.first()).fileName();

    CommandLine result;
    if (parser.isSet(help)) {
        result.m_action = Action::Help;
        result.m_text = helpText(program);
    } else if (parser.isSet(version)) {
        result.m_action = Action::Version;
        result.m_text = versionText();
    } else if (p_strict && !parsed) {
        result.m_action = Action::Error;
        // Both texts go in through one arg() call, so a %1 typed by the user is not substituted
        // again.
        result.m_text = tr("%1: %2\nTry '%1 --help'.").arg(program, parser.errorText());
    } else if (p_strict && parser.positionalArguments().size() > 1) {
        result.m_action = Action::Error;
        result.m_text = tr("%1: one project file at most, %2 given\nTry '%1 --help'.")
                            .arg(program)
                            .arg(parser.positionalArguments().size());
    } else if (p_strict && !parser.positionalArguments().isEmpty()) {
        // Made absolute now, so a later change of the working directory cannot redirect it.
        result.m_projectFile = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    }
    return result;
}

QString CommandLine::helpText(const QString &p_program)
{
    return tr("Usage: %1 [options] [project.vcw]\n"
              "Video cartwall for live broadcast playout.\n"
              "\n"
              "Arguments:\n"
              "  project.vcw    A project file to open at start. One from outside the\n"
              "                 projects folder is copied into it and the copy opens;\n"
              "                 the original is never written.\n"
              "\n"
              "Options:\n"
              "  -h, --help     Show this help and leave.\n"
              "  -v, --version  Show the version and leave.\n"
              "\n"
              "Without a project file the last show opens (a setting, on by default),\n"
              "else the blank project. Unsaved changes are kept for recovery after a crash.\n")
        .arg(p_program);
}

QString CommandLine::versionText()
{
    return tr("Orinex Taliver Co Video Player %1\n").arg(QStringLiteral(OTVP_VERSION));
}
