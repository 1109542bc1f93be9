#pragma once

#include "project/projectdocument.h"

#include <QByteArray>
#include <QString>

class QXmlStreamReader;

// Parses a project file into a ProjectDocument without touching any widget.
// Hostile files end in an error instead of a hang: only regular files of a
// bounded size are read, a DTD (and so any entity expansion) is refused and
// nesting is capped far above what a project needs.
class ProjectFileReader
{
public:
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
    static constexpr int MaxDepth = 32;
    static constexpr qint64 DefaultEntryDurationMs = 5000;
    static constexpr int MaxPlaylists = SoundBoard::MaxRows * SoundBoard::MaxColumns;
    // Far above any show; a file asking for more is refused instead of
    // building tens of thousands of widgets on the GUI thread.
    static constexpr int MaxBoards = 500;

    bool readFile(const QString &p_path);
    bool readBytes(const QByteArray &p_bytes);

    const ProjectDocument &document() const { return m_document; }
    QString errorString() const { return m_error; }

    // Base-10 integer; anything else, or a value beyond 32 bits, gives 0.
    static int toInt(const QString &p_text);
    // The key of a stored shortcut with its modifiers removed; Qt::Key_unknown for none.
    static int shortcutKey(const QString &p_text);

private:
    bool fail(const QString &p_error);
    void startElement(QXmlStreamReader &p_xml, int p_depth);
    void endElement(QXmlStreamReader &p_xml, int p_depth);
    void startPreset(QXmlStreamReader &p_xml);
    void readOutput(QXmlStreamReader &p_xml);
    void startBoard(QXmlStreamReader &p_xml, int p_depth);
    void readButton(QXmlStreamReader &p_xml);
    void startPlaylist(QXmlStreamReader &p_xml, int p_depth);
    void readEntry(QXmlStreamReader &p_xml);

    ProjectDocument m_document;
    QString m_error;
    int m_presetDepth = -1;
    int m_boardDepth = -1;
    int m_playlistDepth = -1;
    int m_playlistIndex = -1;
    bool m_sawPreset = false;
};
