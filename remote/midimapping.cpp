/*
 * Translates controller messages into desk commands and grid cells into notes, and stores the
 * mapping as JSON text in the settings. commandFor() tries the single bindings first and then
 * works out a pad from the grid; gridNote() does the grid sum the other way. load() and save() go
 * through fromJson() and toJson(), so both must know each field that is to last.
 */
#include "remote/midimapping.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QUrl>

QJsonObject MidiMapping::commandFor(const MidiMessage &p_message, int p_currentBoard) const
{
    for (const Binding &binding : bindings) {
        if (binding.kind == p_message.kind && binding.channel == p_message.channel
            && binding.number == p_message.number)
            return binding.command;
    }
    if (!grid.enabled || p_message.kind != MidiMessage::NoteOn || p_message.channel != grid.channel
        || p_currentBoard < 0 || grid.rowStep <= 0)
        return {};
    const int offset = p_message.number - grid.firstNote;
    // Division rounds towards zero, so offset -1 would otherwise pass as row 0, column -1.
    if (offset < 0)
        return {};
    // With the default grid, note 45 is offset 9: row 1, column 1 counted from the first note.
    // bottomUp then turns row 1 into 8 - 1 - 1 = 6.
    int row = offset / grid.rowStep;
    const int column = offset % grid.rowStep;
    // With rowStep 16 and 8 columns, offset 10 falls in the gap between two rows and runs nothing.
    if (row >= grid.rows || column >= grid.columns)
        return {};
    if (grid.bottomUp)
        row = grid.rows - 1 - row;
    return {{"command", "fire"}, {"board", p_currentBoard}, {"row", row}, {"column", column}};
}

int MidiMapping::gridNote(int p_row, int p_column) const
{
    if (!grid.enabled || p_row < 0 || p_column < 0 || p_row >= grid.rows || p_column >= grid.columns)
        return -1;
    // Undoes commandFor(): row 6, column 1 gives 36 + 1 * 8 + 1 = 45. The two agree as long as
    // rowStep is at least columns.
    const int fromFirst = grid.bottomUp ? grid.rows - 1 - p_row : p_row;
    const int note = grid.firstNote + fromFirst * grid.rowStep + p_column;
    return note <= 127 ? note : -1;
}

void MidiMapping::bind(const Binding &p_binding)
{
    // Removes every match, including repeats that fromJson() let in.
    bindings.removeIf([&p_binding](const Binding &p_old) {
        return p_old.kind == p_binding.kind && p_old.channel == p_binding.channel && p_old.number == p_binding.number;
    });
    bindings.append(p_binding);
}

// operator== compares this output, so a field left out here is neither saved nor compared.
QJsonObject MidiMapping::toJson() const
{
    QJsonArray list;
    for (const Binding &binding : bindings)
        list.append(QJsonObject{{"kind", MidiMessage::kindWord(binding.kind)}, {"channel", binding.channel},
                                {"number", binding.number}, {"command", binding.command}});
    const QJsonObject gridJson{{"enabled", grid.enabled}, {"channel", grid.channel}, {"firstNote", grid.firstNote},
                               {"rows", grid.rows}, {"columns", grid.columns}, {"rowStep", grid.rowStep},
                               {"bottomUp", grid.bottomUp}};
    return {{"bindings", list}, {"grid", gridJson}};
}

MidiMapping MidiMapping::fromJson(const QJsonObject &p_json)
{
    MidiMapping mapping;
    for (const QJsonValue &value : p_json.value("bindings").toArray()) {
        const QJsonObject entry = value.toObject();
        Binding binding;
        binding.kind = MidiMessage::kindFromWord(entry.value("kind").toString());
        binding.channel = qBound(0, entry.value("channel").toInt(), 15);
        binding.number = qBound(0, entry.value("number").toInt(), 127);
        binding.command = entry.value("command").toObject();
        // kindFromWord() reads just "note" and "cc", so a saved note-off binding is dropped here.
        if (binding.kind != MidiMessage::Invalid && !binding.command.isEmpty())
            mapping.bindings.append(binding);
    }
    const QJsonObject gridJson = p_json.value("grid").toObject();
    mapping.grid.enabled = gridJson.value("enabled").toBool(false);
    mapping.grid.channel = qBound(0, gridJson.value("channel").toInt(0), 15);
    mapping.grid.firstNote = qBound(0, gridJson.value("firstNote").toInt(36), 127);
    mapping.grid.rows = qBound(1, gridJson.value("rows").toInt(8), 16);
    mapping.grid.columns = qBound(1, gridJson.value("columns").toInt(8), 16);
    mapping.grid.rowStep = qBound(1, gridJson.value("rowStep").toInt(8), 127);
    mapping.grid.bottomUp = gridJson.value("bottomUp").toBool(true);
    return mapping;
}

QString MidiMapping::settingsKey(const QString &p_controller)
{
    // Encoding turns a slash in the name into %2F; QSettings would read a plain one as a group
    // separator.
    return QStringLiteral("midi/controllers/%1/mapping")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(p_controller)));
}

MidiMapping MidiMapping::load(const QString &p_controller)
{
    // Nothing stored, or text that does not parse, gives an empty object and with it no bindings
    // and a disabled grid.
    const QByteArray text = QSettings().value(settingsKey(p_controller)).toByteArray();
    return fromJson(QJsonDocument::fromJson(text).object());
}

void MidiMapping::save(const QString &p_controller) const
{
    QSettings().setValue(settingsKey(p_controller), QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}
