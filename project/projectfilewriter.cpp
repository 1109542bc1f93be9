#include "project/projectfilewriter.h"

#include "project/projectcueattributes.h"

#include <QBuffer>
#include <QDebug>
#include <QKeySequence>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

void writeButton(QXmlStreamWriter &p_xml, const ProjectButton &p_button)
{
    p_xml.writeStartElement(QStringLiteral("Button"));
    p_xml.writeAttribute(QStringLiteral("Row"), QString::number(p_button.row + 1));
    p_xml.writeAttribute(QStringLiteral("Column"), QString::number(p_button.column + 1));
    if (!p_button.filePath.isEmpty())
        p_xml.writeAttribute(QStringLiteral("FileName"), p_button.filePath);
    p_xml.writeAttribute(QStringLiteral("Color"), ProjectFileWriter::colorText(p_button.color));
    p_xml.writeAttribute(QStringLiteral("Shortcut"), ProjectFileWriter::shortcutText(p_button.shortcutKey));
    p_xml.writeAttribute(QStringLiteral("Loop"), p_button.loop ? QStringLiteral("1") : QStringLiteral("0"));
    ProjectCueAttributes::write(p_xml, p_button.cue);
    p_xml.writeEndElement();
}

void writePlaylist(QXmlStreamWriter &p_xml, int p_number, const BoardPlaylist &p_playlist)
{
    p_xml.writeStartElement(QStringLiteral("Playlist"));
    p_xml.writeAttribute(QStringLiteral("Number"), QString::number(p_number));
    p_xml.writeAttribute(QStringLiteral("Crossfade"), QString::number(p_playlist.crossfadeMs));
    for (const PlaylistEntry &entry : p_playlist.entries) {
        p_xml.writeStartElement(QStringLiteral("Entry"));
        p_xml.writeAttribute(QStringLiteral("Position"), QString::number(entry.position));
        p_xml.writeAttribute(QStringLiteral("Row"), QString::number(entry.row + 1));
        p_xml.writeAttribute(QStringLiteral("Column"), QString::number(entry.column + 1));
        p_xml.writeAttribute(QStringLiteral("FileName"), entry.filePath);
        p_xml.writeAttribute(QStringLiteral("Duration"), QString::number(entry.durationMs));
        ProjectCueAttributes::write(p_xml, entry.cue);
        p_xml.writeEndElement();
    }
    p_xml.writeEndElement();
}

void writeBoard(QXmlStreamWriter &p_xml, const ProjectBoard &p_board)
{
    p_xml.writeStartElement(QStringLiteral("Board"));
    p_xml.writeAttribute(QStringLiteral("Name"), p_board.name);
    p_xml.writeAttribute(QStringLiteral("Rows"), QString::number(p_board.rows));
    p_xml.writeAttribute(QStringLiteral("Columns"), QString::number(p_board.columns));
    p_xml.writeAttribute(QStringLiteral("Color"), ProjectFileWriter::colorText(p_board.color));
    for (const ProjectButton &button : p_board.buttons)
        writeButton(p_xml, button);
    // Empty playlists are skipped, so the numbers keep their gaps.
    for (int i = 0; i < p_board.playlists.size(); ++i) {
        if (!p_board.playlists.at(i).entries.isEmpty())
            writePlaylist(p_xml, i + 1, p_board.playlists.at(i));
    }
    p_xml.writeEndElement();
}

void writeOutput(QXmlStreamWriter &p_xml, const ProjectOutput &p_output)
{
    p_xml.writeStartElement(QStringLiteral("Output"));
    p_xml.writeAttribute(QStringLiteral("Connector"), p_output.connector);
    p_xml.writeAttribute(QStringLiteral("DisplayName"), p_output.displayName);
    p_xml.writeAttribute(QStringLiteral("Format"), p_output.format);
    p_xml.writeAttribute(QStringLiteral("Adaptation"), p_output.adaptation);
    p_xml.writeEndElement();
}

} // namespace

QString ProjectFileWriter::colorText(const QColor &p_color)
{
    return p_color.isValid() ? p_color.name(QColor::HexRgb) : QStringLiteral("#ffffff");
}

QString ProjectFileWriter::shortcutText(int p_key)
{
    if (p_key == Qt::Key_unknown || p_key == 0)
        return QString();
    return QKeySequence(p_key).toString(QKeySequence::PortableText);
}

QByteArray ProjectFileWriter::toXml(const ProjectDocument &p_document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Preset"));
    xml.writeAttribute(QStringLiteral("Name"), p_document.name);
    xml.writeAttribute(QStringLiteral("SoundBoards"), QString::number(p_document.boards.size()));
    for (const ProjectBoard &board : p_document.boards)
        writeBoard(xml, board);
    if (p_document.hasOutput)
        writeOutput(xml, p_document.output);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

bool ProjectFileWriter::writeFile(const QString &p_path, const ProjectDocument &p_document, QString *p_error)
{
    const QByteArray bytes = toXml(p_document);
    // The new text goes to a temporary file next to the target and replaces it
    // only when complete: the previous project survives any failure on the way.
    QSaveFile file(p_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "[PROJECT FILE] unable to open for writing:" << p_path << file.errorString();
        if (p_error)
            *p_error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning() << "[PROJECT FILE] unable to write:" << p_path << file.errorString();
        if (p_error)
            *p_error = file.errorString();
        file.cancelWriting();
        return false;
    }
    qDebug() << "[PROJECT FILE] written:" << p_path << bytes.size() << "bytes";
    return true;
}
