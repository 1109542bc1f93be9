/*
 * Translates between a project's saved output and the callbacks that hold the current output
 * choice. Saving copies the choice into the project's record; loading searches the displays
 * present now and shows the match. Each callback may be empty and is tested before its call.
 */
#include "app/projectoutputbridge.h"

#include <QDebug>

#include "output/broadcastselector.h"
#include "output/outputinfo.h"
#include "output/outputprovider.h"

ProjectOutputBridge::ProjectOutputBridge(Choice p_choice)
    : m_choice(std::move(p_choice))
{
}

bool ProjectOutputBridge::currentOutput(ProjectOutput *p_output) const
{
    OutputInfo info;
    QString format;
    QString adaptation;
    // The locals take the answer first, so on false the caller's record is left untouched.
    if (!m_choice.current || !m_choice.current(&info, &format, &adaptation))
        return false;
    p_output->connector = info.connector;
    p_output->displayName = info.displayName;
    p_output->screenName = info.screenName;
    // A custom display has no screen and so no place of its own.
    p_output->hasPosition = !info.screenName.isEmpty();
    p_output->position = p_output->hasPosition ? info.position : QPoint();
    p_output->format = format;
    p_output->adaptation = adaptation;
    return true;
}

void ProjectOutputBridge::forgetOutput()
{
    if (m_choice.forget)
        m_choice.forget();
}

bool ProjectOutputBridge::restoreOutput(const ProjectOutput &p_output)
{
    // Done before the lookup, so both texts survive a return of false for an absent display.
    if (m_choice.keepTexts)
        m_choice.keepTexts(p_output.format, p_output.adaptation);
    // The selector's lookup over the present displays, without building its
    // dialog (which would also scan every pad of the boards being replaced).
    const std::unique_ptr<OutputProvider> provider = OutputProvider::create();
    // A stored position counts only with hasPosition set. Without it nullopt is passed, since a
    // default QPoint is (0, 0), which is also a real place on the desktop.
    const OutputInfo found = BroadcastSelector::findOutput(provider ? provider->outputs() : QList<OutputInfo>(),
                                                           p_output.connector, p_output.displayName,
                                                           p_output.screenName,
                                                           p_output.hasPosition ? std::optional<QPoint>(p_output.position)
                                                                                : std::nullopt);
    // A null screen means no match: show is not called and the caller gets false.
    if (!found.screen) {
        qDebug() << "[LOAD PROJECT] output not present:" << p_output.connector << p_output.displayName;
        return false;
    }
    qDebug() << "[LOAD PROJECT] output restored:" << found.connector << found.displayName << found.screenName;
    if (m_choice.show)
        m_choice.show(found);
    return true;
}
