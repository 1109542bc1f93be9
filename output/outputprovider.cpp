/*
 * Picks the source of display outputs: ScreenOutputProvider once a QGuiApplication exists,
 * otherwise null, so callers of create must check the result before using it.
 */
#include "output/outputprovider.h"

#include "output/screenoutputprovider.h"

#include <QDebug>
#include <QGuiApplication>

OutputProvider::~OutputProvider() = default;

std::unique_ptr<OutputProvider> OutputProvider::create()
{
    if (!qGuiApp) {
        qWarning() << "OUTPUTPROVIDER: no GUI application, output detection is not available";
        return nullptr;
    }
    qDebug() << "OUTPUTPROVIDER: detecting outputs through Qt's screens";
    return std::make_unique<ScreenOutputProvider>();
}
