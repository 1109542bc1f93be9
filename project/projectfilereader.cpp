/*
 * Reads a project's XML into a ProjectDocument in one forward pass. readFile checks the file's
 * kind and size and hands the bytes to readBytes, which resets the state and passes each element
 * with its depth to startElement and endElement. The depth fields record whether a preset, a board
 * and a playlist are open, and so decide which element names count. An error raised on the stream
 * ends the loop and makes the call return false. The document may be partly filled by then, so use
 * it only after a true result.
 */
#include "project/projectfilereader.h"

#include "project/projecttext.h"
#include "project/projectcueattributes.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QPoint>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

// Keeps the low 25 bits of a combined key, which hold the key code; Qt puts the modifier bits
// above them.
constexpr int ModifierFreeKeyMask = 0x1FFFFFF;

// The raw attribute, empty when missing. Numbers, colours and shortcuts are read through this,
// stored texts through text().
QString attribute(const QXmlStreamReader &p_xml, const char *p_name)
{
    return p_xml.attributes().value(QLatin1String(p_name)).toString();
}

// A stored text (name, path, output field), with the writer's escape undone.
QString text(const QXmlStreamReader &p_xml, const char *p_name)
{
    return ProjectText::unescape(attribute(p_xml, p_name));
}

// "x,y"; false (and p_position untouched) for anything else.
bool readPosition(const QString &p_text, QPoint *p_position)
{
    // "-1920, 0" gives the point (-1920, 0), since the parts are trimmed; "10" and "1,2,3" fail on
    // the count of parts.
    const QStringList parts = p_text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool xOk = false;
    bool yOk = false;
    const int x = parts[0].trimmed().toInt(&xOk);
    const int y = parts[1].trimmed().toInt(&yOk);
    if (!xOk || !yOk)
        return false;
    *p_position = QPoint(x, y);
    return true;
}

} // namespace

// Callers cannot tell a malformed number from a real 0. A 1-based row or column then becomes -1,
// and a playlist number of 0 is ignored.
int ProjectFileReader::toInt(const QString &p_text)
{
    bool ok = false;
    const int value = p_text.toInt(&ok, 10);
    return ok ? value : 0;
}

int ProjectFileReader::shortcutKey(const QString &p_text)
{
    if (p_text.isEmpty())
        return Qt::Key_unknown;
    // Parsed in the platform's own notation, so the text has to be in the form this platform uses.
    const QKeySequence sequence = QKeySequence::fromString(p_text, QKeySequence::NativeText);
    if (sequence.isEmpty())
        return Qt::Key_unknown;
    // Only the first key combination of a sequence counts. Ctrl+A, combined as 0x04000041, is
    // masked to 0x41, which is Qt::Key_A.
    return sequence[0].toCombined() & ModifierFreeKeyMask;
}

// Returns false so that a caller can store the error, log it and leave in one statement.
bool ProjectFileReader::fail(const QString &p_error)
{
    m_error = p_error;
    qWarning() << ">>> XML load error:" << p_error;
    return false;
}

bool ProjectFileReader::readFile(const QString &p_path)
{
    const QFileInfo info(p_path);
    // A fifo or a device would block the open or never end.
    if (!info.exists() || !info.isFile()) {
        qWarning() << ">>> Unable to open project:" << p_path << "(not a regular file)";
        m_error = QObject::tr("Not a regular file.");
        return false;
    }
    // Checked before opening, so an oversized file is refused without being read.
    if (info.size() > MaxFileBytes)
        return fail(QObject::tr("The file is too large for a project (%1 bytes).").arg(info.size()));
    QFile file(p_path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << ">>> Unable to open project:" << p_path;
        m_error = file.errorString();
        return false;
    }
    // The one extra byte shows whether the file holds more than the limit, even if it grew after
    // the size check: exactly 16777216 bytes pass, 16777217 are refused.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes)
        return fail(QObject::tr("The file is too large for a project."));
    return readBytes(bytes);
}

bool ProjectFileReader::readBytes(const QByteArray &p_bytes)
{
    // Everything is reset so that one reader can parse several inputs in turn. Depths count from
    // 1, so -1 matches no element and means "not open".
    m_document = ProjectDocument();
    m_error.clear();
    m_presetDepth = m_boardDepth = m_playlistDepth = -1;
    m_playlistIndex = -1;
    m_sawPreset = false;

    QXmlStreamReader xml(p_bytes);
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // A project never declares entities; refusing the DTD rules out expansion bombs.
            xml.raiseError(QObject::tr("Document type declarations are not allowed in a project."));
            break;
        case QXmlStreamReader::StartElement:
            // The root has depth 1, so 32 nested levels pass and the 33rd raises the error. An
            // element refused here never reaches startElement.
            if (++depth > MaxDepth)
                xml.raiseError(QObject::tr("Elements nested deeper than %1 levels.").arg(MaxDepth));
            else
                startElement(xml, depth);
            break;
        case QXmlStreamReader::EndElement:
            // Decremented after the call, so an element ends with the same depth it started with;
            // endElement relies on that to find what closes.
            endElement(xml, depth--);
            break;
        default:
            break;
        }
    }
    // Covers malformed XML as well as the errors raised by the handlers, and adds the position
    // where reading stopped.
    if (xml.hasError())
        return fail(QObject::tr("%1 (line %2, column %3)")
                        .arg(xml.errorString())
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber()));
    if (!m_sawPreset)
        return fail(QObject::tr("This is not a project file: it holds no <Preset> element."));
    return true;
}

void ProjectFileReader::startElement(QXmlStreamReader &p_xml, int p_depth)
{
    const QStringView name = p_xml.name();
    if (p_depth == 1 && name != QLatin1String("Preset")) {
        // Well-formed XML of another kind (a web page, another program's file)
        // would otherwise load as an empty show over the open one.
        p_xml.raiseError(QObject::tr("This is not a project file: its root element is <%1>, a project's is <Preset>.")
                             .arg(name.toString()));
        return;
    }
    // The root check above lets only a <Preset> through at depth 1, so the preset opens there and
    // stays open until the root ends.
    if (m_presetDepth < 0) {
        if (name == QLatin1String("Preset")) {
            m_presetDepth = p_depth;
            m_sawPreset = true;
            startPreset(p_xml);
        }
        return;
    }
    // Names are matched at any depth inside the preset. An unknown element is ignored, but its
    // children are still looked at, so a Board wrapped in one is read.
    if (m_boardDepth < 0) {
        if (name == QLatin1String("Output"))
            readOutput(p_xml);
        else if (name == QLatin1String("Board"))
            startBoard(p_xml, p_depth);
        return;
    }
    if (m_playlistDepth < 0) {
        if (name == QLatin1String("Button"))
            readButton(p_xml);
        else if (name == QLatin1String("Playlist"))
            startPlaylist(p_xml, p_depth);
        return;
    }
    // The index is -1 inside an ignored playlist, so its entries are dropped with it.
    if (name == QLatin1String("Entry") && m_playlistIndex >= 0)
        readEntry(p_xml);
}

void ProjectFileReader::endElement(QXmlStreamReader &p_xml, int p_depth)
{
    Q_UNUSED(p_xml);
    // The depths that are set differ from each other, since a board opens only inside the preset
    // and a playlist only inside a board; at most one branch fits.
    if (p_depth == m_playlistDepth) {
        m_playlistDepth = -1;
        m_playlistIndex = -1;
    } else if (p_depth == m_boardDepth) {
        m_boardDepth = -1;
        qDebug() << ">>> PLAYLISTS RESTORED:" << m_document.boards.last().playlists.size();
    } else if (p_depth == m_presetDepth) {
        m_presetDepth = -1;
    }
}

void ProjectFileReader::startPreset(QXmlStreamReader &p_xml)
{
    // A second Preset replaces the boards of the first; the output choice stays.
    m_document.name = text(p_xml, "Name");
    m_document.boards.clear();
    qDebug() << ">>> XML Preset:" << m_document.name << "boards:" << toInt(attribute(p_xml, "SoundBoards"));
}

void ProjectFileReader::readOutput(QXmlStreamReader &p_xml)
{
    m_document.hasOutput = true;
    m_document.output.connector = text(p_xml, "Connector");
    m_document.output.displayName = text(p_xml, "DisplayName");
    m_document.output.format = text(p_xml, "Format");
    m_document.output.adaptation = text(p_xml, "Adaptation");
    // Older files name neither; their output is looked up by the texts alone.
    m_document.output.screenName = text(p_xml, "Screen");
    m_document.output.hasPosition = readPosition(attribute(p_xml, "Position"), &m_document.output.position);
    qDebug() << "[PROJECT FILE] output:" << m_document.output.connector << m_document.output.displayName
             << m_document.output.screenName << m_document.output.position << "position stored ="
             << m_document.output.hasPosition;
}

void ProjectFileReader::startBoard(QXmlStreamReader &p_xml, int p_depth)
{
    // With 500 boards read, the next one fails the whole file rather than being left out.
    if (m_document.boards.size() >= MaxBoards) {
        p_xml.raiseError(QObject::tr("The project holds more than %1 boards, the most a project may have.")
                             .arg(MaxBoards));
        return;
    }
    // Set together with the append below: while a board is open, boards.last() exists and is that
    // board, which the button and playlist handlers depend on.
    m_boardDepth = p_depth;
    ProjectBoard board;
    board.name = text(p_xml, "Name");
    board.rows = toInt(attribute(p_xml, "Rows"));
    board.columns = toInt(attribute(p_xml, "Columns"));
    const QString color = attribute(p_xml, "Color");
    // Without the attribute the colour stays invalid, which stands for the default tab colour.
    if (!color.isEmpty())
        board.color = QColor(color);
    m_document.boards.append(board);
}

void ProjectFileReader::readButton(QXmlStreamReader &p_xml)
{
    ProjectButton button;
    // The file counts rows and columns from 1, the document from 0: Row 3 becomes 2, and a missing
    // Row becomes -1.
    button.row = toInt(attribute(p_xml, "Row")) - 1;
    button.column = toInt(attribute(p_xml, "Column")) - 1;
    button.filePath = text(p_xml, "FileName");
    const QString color = attribute(p_xml, "Color");
    if (!color.isEmpty())
        button.color = QColor(color);
    button.shortcutKey = shortcutKey(attribute(p_xml, "Shortcut"));
    button.loop = toInt(attribute(p_xml, "Loop")) != 0;
    button.cue = ProjectCueAttributes::read(p_xml.attributes());
    m_document.boards.last().buttons.append(button);
}

void ProjectFileReader::startPlaylist(QXmlStreamReader &p_xml, int p_depth)
{
    // Set before the number is checked, so an ignored playlist still counts as open and its
    // content is not taken for the board's own.
    m_playlistDepth = p_depth;
    const int number = toInt(attribute(p_xml, "Number"));
    if (number <= 0) {
        qDebug() << "[PROJECT FILE] playlist ignored, number" << number;
        return;
    }
    // A board cannot hold more playlists than pads; a larger number would only allocate empty slots.
    if (number > MaxPlaylists) {
        qWarning() << "[PROJECT FILE] playlist ignored, number beyond" << MaxPlaylists << ":" << number;
        return;
    }
    QList<BoardPlaylist> &playlists = m_document.boards.last().playlists;
    // Number 3 in an empty list makes three slots and uses index 2. Slots 0 and 1 stay empty until
    // their own numbers come, so playlists may appear in any order.
    while (playlists.size() < number)
        playlists.append(BoardPlaylist());
    m_playlistIndex = number - 1;
    // A repeated number starts its entries afresh, so the later playlist's entries replace the
    // earlier ones.
    playlists[m_playlistIndex].entries.clear();
    playlists[m_playlistIndex].crossfadeMs = toInt(attribute(p_xml, "Crossfade"));
    const QXmlStreamAttributes attributes = p_xml.attributes();
    // Both attributes are needed; with only one of them the playlist is listed as having no
    // settings, and ProjectBoards::applyBoard takes key and loop from the pads.
    if (attributes.hasAttribute(QLatin1String("Shortcut")) && attributes.hasAttribute(QLatin1String("Loop"))) {
        playlists[m_playlistIndex].shortcutKey = shortcutKey(attribute(p_xml, "Shortcut"));
        playlists[m_playlistIndex].loop = toInt(attribute(p_xml, "Loop")) != 0;
    } else if (!m_document.boards.last().playlistsWithoutSettings.contains(m_playlistIndex)) {
        // Written before playlists kept their own key and loop: the pads hold them.
        m_document.boards.last().playlistsWithoutSettings.append(m_playlistIndex);
    }
}

void ProjectFileReader::readEntry(QXmlStreamReader &p_xml)
{
    PlaylistEntry entry;
    entry.position = toInt(attribute(p_xml, "Position"));
    entry.row = toInt(attribute(p_xml, "Row")) - 1;
    entry.column = toInt(attribute(p_xml, "Column")) - 1;
    entry.filePath = text(p_xml, "FileName");
    const QString duration = attribute(p_xml, "Duration");
    // Only a missing or empty duration gets the 5000 ms default; text that is not a number gives
    // 0.
    entry.durationMs = duration.isEmpty() ? DefaultEntryDurationMs : duration.toLongLong();
    entry.cue = ProjectCueAttributes::read(p_xml.attributes());
    // Entries are kept in file order; the Position value is stored but does not sort them here.
    m_document.boards.last().playlists[m_playlistIndex].entries.append(entry);
}
