#include "project/projectfilewriter.h"

#include "project/projecttext.h"
#include "project/projectcueattributes.h"

#include <QBuffer>
#include <QDebug>
#include <QKeySequence>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every stored text goes through the escape, so that what XML cannot hold reads back.
void writeText(QXmlStreamWriter &p_xml, const QString &p_name, const QString &p_value)
{
    p_xml.writeAttribute(p_name, ProjectText::escape(p_value));
}

QString systemError(int p_errno)
{
    return QString::fromLocal8Bit(std::strerror(p_errno));
}

// The temporary file holds exactly p_bytes: its size and its content, read
// back through the same descriptor before it may replace the project.
bool verifyWritten(QSaveFile &p_file, const QByteArray &p_bytes, QString *p_error)
{
    const int fd = p_file.handle();
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        *p_error = systemError(errno);
        return false;
    }
    if (status.st_size != p_bytes.size()) {
        *p_error = QObject::tr("%1 of %2 bytes reached the disk.").arg(status.st_size).arg(p_bytes.size());
        return false;
    }
    QByteArray back(p_bytes.size(), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < back.size()) {
        const ssize_t got = ::pread(fd, back.data() + done, size_t(back.size() - done), off_t(done));
        if (got <= 0) {
            *p_error = got < 0 ? systemError(errno) : QObject::tr("The written file is shorter than the project.");
            return false;
        }
        done += got;
    }
    if (back != p_bytes) {
        *p_error = QObject::tr("The written file differs from the project.");
        return false;
    }
    return true;
}

void writeButton(QXmlStreamWriter &p_xml, const ProjectButton &p_button)
{
    p_xml.writeStartElement(QStringLiteral("Button"));
    p_xml.writeAttribute(QStringLiteral("Row"), QString::number(p_button.row + 1));
    p_xml.writeAttribute(QStringLiteral("Column"), QString::number(p_button.column + 1));
    if (!p_button.filePath.isEmpty())
        writeText(p_xml, QStringLiteral("FileName"), p_button.filePath);
    p_xml.writeAttribute(QStringLiteral("Color"), ProjectFileWriter::colorText(p_button.color));
    p_xml.writeAttribute(QStringLiteral("Shortcut"), ProjectFileWriter::shortcutText(p_button.shortcutKey));
    p_xml.writeAttribute(QStringLiteral("Loop"), p_button.loop ? QStringLiteral("1") : QStringLiteral("0"));
    ProjectCueAttributes::write(p_xml, p_button.cue);
    p_xml.writeEndElement();
}

// True when a reader that finds no key and loop on the playlist, as in files
// written before playlists had their own, would take these from its pads.
bool keyAndLoopFollowThePads(const ProjectBoard &p_board, const BoardPlaylist &p_playlist)
{
    int key = Qt::Key_unknown;
    bool loop = false;
    for (const PlaylistEntry &entry : p_playlist.entries) {
        for (const ProjectButton &button : p_board.buttons) {
            if (button.row != entry.row || button.column != entry.column)
                continue;
            if (key == Qt::Key_unknown)
                key = button.shortcutKey;
            loop = loop || button.loop;
        }
    }
    return key == p_playlist.shortcutKey && loop == p_playlist.loop;
}

void writePlaylist(QXmlStreamWriter &p_xml, int p_number, const ProjectBoard &p_board,
                   const BoardPlaylist &p_playlist)
{
    p_xml.writeStartElement(QStringLiteral("Playlist"));
    p_xml.writeAttribute(QStringLiteral("Number"), QString::number(p_number));
    p_xml.writeAttribute(QStringLiteral("Crossfade"), QString::number(p_playlist.crossfadeMs));
    // The playlist's own key and loop, the pads keeping theirs apart; left out
    // where the pads give the same, so older projects are written as they were.
    if (!keyAndLoopFollowThePads(p_board, p_playlist)) {
        p_xml.writeAttribute(QStringLiteral("Shortcut"), ProjectFileWriter::shortcutText(p_playlist.shortcutKey));
        p_xml.writeAttribute(QStringLiteral("Loop"), p_playlist.loop ? QStringLiteral("1") : QStringLiteral("0"));
    }
    for (const PlaylistEntry &entry : p_playlist.entries) {
        p_xml.writeStartElement(QStringLiteral("Entry"));
        p_xml.writeAttribute(QStringLiteral("Position"), QString::number(entry.position));
        p_xml.writeAttribute(QStringLiteral("Row"), QString::number(entry.row + 1));
        p_xml.writeAttribute(QStringLiteral("Column"), QString::number(entry.column + 1));
        writeText(p_xml, QStringLiteral("FileName"), entry.filePath);
        p_xml.writeAttribute(QStringLiteral("Duration"), QString::number(entry.durationMs));
        ProjectCueAttributes::write(p_xml, entry.cue);
        p_xml.writeEndElement();
    }
    p_xml.writeEndElement();
}

void writeBoard(QXmlStreamWriter &p_xml, const ProjectBoard &p_board)
{
    p_xml.writeStartElement(QStringLiteral("Board"));
    writeText(p_xml, QStringLiteral("Name"), p_board.name);
    p_xml.writeAttribute(QStringLiteral("Rows"), QString::number(p_board.rows));
    p_xml.writeAttribute(QStringLiteral("Columns"), QString::number(p_board.columns));
    p_xml.writeAttribute(QStringLiteral("Color"), ProjectFileWriter::colorText(p_board.color));
    for (const ProjectButton &button : p_board.buttons)
        writeButton(p_xml, button);
    // Empty playlists are skipped, so the numbers keep their gaps.
    for (int i = 0; i < p_board.playlists.size(); ++i) {
        if (!p_board.playlists.at(i).entries.isEmpty())
            writePlaylist(p_xml, i + 1, p_board, p_board.playlists.at(i));
    }
    p_xml.writeEndElement();
}

void writeOutput(QXmlStreamWriter &p_xml, const ProjectOutput &p_output)
{
    p_xml.writeStartElement(QStringLiteral("Output"));
    writeText(p_xml, QStringLiteral("Connector"), p_output.connector);
    writeText(p_xml, QStringLiteral("DisplayName"), p_output.displayName);
    writeText(p_xml, QStringLiteral("Format"), p_output.format);
    writeText(p_xml, QStringLiteral("Adaptation"), p_output.adaptation);
    // Written only when known, so a choice without them saves as before.
    if (!p_output.screenName.isEmpty())
        writeText(p_xml, QStringLiteral("Screen"), p_output.screenName);
    if (p_output.hasPosition)
        p_xml.writeAttribute(QStringLiteral("Position"),
                             QStringLiteral("%1,%2").arg(p_output.position.x()).arg(p_output.position.y()));
    p_xml.writeEndElement();
}

} // namespace

QString ProjectFileWriter::colorText(const QColor &p_color)
{
    // HexRgb has no alpha, so a half transparent red is stored as #ff0000. An invalid colour is
    // stored as white and reads back as a valid colour.
    return p_color.isValid() ? p_color.name(QColor::HexRgb) : QStringLiteral("#ffffff");
}

QString ProjectFileWriter::shortcutText(int p_key)
{
    // Both values stand for no shortcut. The empty text they give is read back as Qt::Key_unknown,
    // so a 0 does not return as 0.
    if (p_key == Qt::Key_unknown || p_key == 0)
        return QString();
    return QKeySequence(p_key).toString(QKeySequence::PortableText);
}

QByteArray ProjectFileWriter::toXml(const ProjectDocument &p_document, bool *p_ok)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Preset"));
    writeText(xml, QStringLiteral("Name"), p_document.name);
    xml.writeAttribute(QStringLiteral("SoundBoards"), QString::number(p_document.boards.size()));
    for (const ProjectBoard &board : p_document.boards)
        writeBoard(xml, board);
    if (p_document.hasOutput)
        writeOutput(xml, p_document.output);
    xml.writeEndElement();
    xml.writeEndDocument();
    if (p_ok)
        *p_ok = !xml.hasError();
    return bytes;
}

bool ProjectFileWriter::writeFile(const QString &p_path, const ProjectDocument &p_document, QString *p_error)
{
    bool ok = false;
    const QByteArray bytes = toXml(p_document, &ok);
    if (!ok) {
        qWarning() << "[PROJECT FILE] the project text could not be made, file kept:" << p_path;
        if (p_error)
            *p_error = QObject::tr("The project could not be turned into XML.");
        return false;
    }
    return writeBytes(p_path, bytes, p_error);
}

bool ProjectFileWriter::writeBytes(const QString &p_path, const QByteArray &p_bytes, QString *p_error)
{
    QString error;
    // The new text goes to a temporary file next to the target and replaces it
    // only when it is verified on disk: the previous file survives any failure.
    // Unbuffered, because Qt 6.4's commit() does not report a failed flush of
    // its buffer (a full disk then replaced the project with an empty file).
    QSaveFile file(p_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
    } else if (file.write(p_bytes) != p_bytes.size() || !file.flush()) {
        error = file.errorString();
    } else if (verifyWritten(file, p_bytes, &error) && file.commit()) {
        qDebug() << "[PROJECT FILE] written:" << p_path << p_bytes.size() << "bytes";
        return true;
    } else if (error.isEmpty()) {
        error = file.errorString();
    }
    file.cancelWriting();
    qWarning() << "[PROJECT FILE] unable to write, previous file kept:" << p_path << error;
    if (p_error)
        *p_error = error;
    return false;
}
