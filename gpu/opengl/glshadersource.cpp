/*
 * Rewrites shader text and scans it for resource names using regular expressions, not a GLSL
 * parser. The scans give slot order, which linking later turns into texture units and binding
 * points, and translation wraps the caller's entry point in a new main().
 */
#include "gpu/opengl/glshadersource.h"

#include <QRegularExpression>

namespace gpu::opengl {

// Without this, a commented-out declaration would take a slot and shift those after it. The dot
// matches newlines so block comments may span lines.
static QString withoutComments(const QByteArray &source)
{
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    return QString::fromUtf8(source).remove(comments);
}

static QByteArrayList captures(const QByteArray &source, const QRegularExpression &pattern)
{
    QByteArrayList names;
    auto it = pattern.globalMatch(withoutComments(source));
    while (it.hasNext())
        names << it.next().captured(1).toUtf8();
    return names;
}

QByteArrayList declaredSamplers(const QByteArray &source)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\buniform\s+(?:(?:lowp|mediump|highp)\s+)?sampler2D\s+(\w+))"));
    return captures(source, pattern);
}

QByteArrayList declaredUniformBlocks(const QByteArray &source)
{
    // The brace is required, so "uniform Params {" yields Params while "uniform float x;" is
    // passed over.
    static const QRegularExpression pattern(QStringLiteral(R"(\buniform\s+(\w+)\s*\{)"));
    return captures(source, pattern);
}

QByteArray translateShaderSource(const QByteArray &source, const QByteArray &entryPoint, ShaderStage stage)
{
    QString body = QString::fromUtf8(source);
    QString version = QStringLiteral("#version 330 core\n");
    static const QRegularExpression versionLine(QStringLiteral(R"(^\s*#version[^\n]*\n?)"));
    const QRegularExpressionMatch match = versionLine.match(body);
    int firstBodyLine = 1;
    if (match.hasMatch()) {
        firstBodyLine = 1 + int(match.captured(0).count(QLatin1Char('\n')));
        version = match.captured(0);
        if (!version.endsWith(QLatin1Char('\n')))
            version += QLatin1Char('\n');
        body.remove(0, match.capturedLength(0));
    }
    const QString entry = QString::fromUtf8(entryPoint.isEmpty() ? QByteArray("main") : entryPoint);
    // Renames the definition and any calls, freeing main for the wrapper. The word boundary and
    // parenthesis leave "domain(" and "mainImage(" alone.
    const QRegularExpression entryCall(QStringLiteral("\\b%1(\\s*\\()").arg(QRegularExpression::escape(entry)));
    body.replace(entryCall, QStringLiteral("otvp_entry\\1"));

    QString wrapper = QStringLiteral("\nvoid main()\n{\n    otvp_entry();\n");
    // Done before the divide by w, so w takes part: z 1 with w 2 is depth 0.5 and becomes 0.
    if (stage == ShaderStage::Vertex)
        wrapper += QStringLiteral("    gl_Position.y = -gl_Position.y;\n"
                                  "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n");
    wrapper += QStringLiteral("}\n");
    // Keep the caller's line numbers in compiler messages.
    return (version + QStringLiteral("#line %1\n").arg(firstBodyLine) + body + wrapper).toUtf8();
}

} // namespace gpu::opengl
