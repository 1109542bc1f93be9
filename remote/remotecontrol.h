#pragma once

#include "remote/remoteapi.h"
#include "remote/remotelinks.h"
#include "remote/remoteratelimiter.h"
#include "remote/remotestatebuilder.h"

class RemoteCommand;
class RemoteStatePublisher;
class SoundBoard;
class pad;

// The cartwall as the remote transports see it. Each command takes the path
// of the click or key it stands for (the pad's button, the board's shortcut,
// the emergency button, the PGM monitor's colour-bar request, the board tab),
// so the routing, the debug lines and the play log are those of the desk.
class RemoteControl : public RemoteApi
{
    Q_OBJECT

public:
    RemoteControl(const RemoteLinks &p_links, QObject *p_parent = nullptr);

    Reply execute(const QJsonObject &p_command, const QString &p_peer) override;
    QJsonObject state() const override;

    RemoteRateLimiter &rateLimiter() { return m_rateLimiter; }
    RemoteStatePublisher *publisher() const { return m_publisher; }

protected:
    // The state is built and pushed only while someone listens for it.
    void connectNotify(const QMetaMethod &p_signal) override;

private:
    Reply run(const RemoteCommand &p_command);
    Reply fireAt(int p_board, int p_row, int p_column);
    Reply fireByTitle(const QString &p_boardName, const QString &p_title);
    Reply fireByKey(int p_key, const QString &p_keyText);
    Reply stop();
    Reply emergency();
    Reply colorBars();
    Reply startPlaylist(int p_board, int p_number);
    Reply selectBoard(int p_board);
    Reply streamStartStop(const QString &p_destination, bool p_start);

    Reply clickPad(pad *p_pad, const QString &p_where);
    SoundBoard *boardAt(int p_board, Reply *p_refusal) const;
    void watchProgram();

    RemoteLinks m_links;
    RemoteStateBuilder m_builder;
    RemoteRateLimiter m_rateLimiter;
    RemoteStatePublisher *m_publisher = nullptr;
};
