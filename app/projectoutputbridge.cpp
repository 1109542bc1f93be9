#include "app/projectoutputbridge.h"

#include <QDebug>

#include "output/broadcastselector.h"
#include "output/outputinfo.h"

ProjectOutputBridge::ProjectOutputBridge(BoardSelector *p_content, Choice p_choice)
    : m_content(p_content), m_choice(std::move(p_choice))
{
}

bool ProjectOutputBridge::currentOutput(ProjectOutput *p_output) const
{
    OutputInfo info;
    QString format;
    QString adaptation;
    if (!m_choice.current || !m_choice.current(&info, &format, &adaptation))
        return false;
    p_output->connector = info.connector;
    p_output->displayName = info.displayName;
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
    if (m_choice.keepTexts)
        m_choice.keepTexts(p_output.format, p_output.adaptation);
    // Never shown: only its detection is used.
    BroadcastSelector selector(m_content);
    const OutputInfo found = selector.findOutput(p_output.connector, p_output.displayName);
    if (!found.screen) {
        qDebug() << "[LOAD PROJECT] output not present:" << p_output.connector << p_output.displayName;
        return false;
    }
    qDebug() << "[LOAD PROJECT] output restored:" << found.connector << found.displayName;
    if (m_choice.show)
        m_choice.show(found);
    return true;
}
