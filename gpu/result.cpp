/*
 * Writes result codes as 0x and eight zero-padded hexadecimal digits.
 */
#include "gpu/result.h"

#include <QDebug>
#include <QString>

namespace gpu {

QString Result::toHex() const
{
    return QStringLiteral("0x%1").arg(m_code, 8, 16, QLatin1Char('0'));
}

QDebug operator<<(QDebug debug, Result result)
{
    // Gives the caller's stream its quoting back.
    QDebugStateSaver saver(debug);
    debug.noquote() << result.toHex();
    return debug;
}

} // namespace gpu
