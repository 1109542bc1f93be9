/*
 * Keeps one show open on the desk and moves it between the boards, the project files and the
 * selector. A load passes the name and playback checks, the question about the open show and a
 * complete read of the file before the boards are touched; then the current board gets its hidden
 * pads and the state is remembered as saved. Whether a show is modified is found by comparing its
 * XML with that remembered text. The reason of a failed read or write stays in m_lastError for the
 * message shown afterwards.
 */
#include "project/projectlifecycle.h"

#include "base/appsettings.h"
#include "base/datafolder.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "project/projectboards.h"
#include "project/projectfilereader.h"
#include "project/projectfilewriter.h"
#include "project/projectfolder.h"
#include "project/projectname.h"
#include "project/projectoutputlink.h"
#include "project/savepresetdialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

namespace {

const QString ColorbarsResource = QStringLiteral(":/content/colorbars");

// Counts an open question for as long as it is in scope.
class QuestionOpen
{
public:
    // The int is held by reference and must outlive this object. The destructor counts down, so
    // each early return of the asking method is covered.
    explicit QuestionOpen(int &p_count)
        : m_count(p_count)
    {
        ++m_count;
    }
    ~QuestionOpen() { --m_count; }

private:
    int &m_count;
};

QString withReason(const QString &p_text, const QString &p_reason)
{
    // An empty reason adds no blank lines, so the message does not end in a gap.
    return p_reason.isEmpty() ? p_text : p_text + QStringLiteral("\n\n") + p_reason;
}

} // namespace

ProjectLifecycle::ProjectLifecycle(BoardSelector *p_boards, QComboBox *p_selector, QWidget *p_dialogParent,
                                   QObject *parent)
    : QObject(parent)
    , m_boards(p_boards)
    , m_selector(p_selector)
    , m_dialogParent(p_dialogParent)
{
}

QString ProjectLifecycle::presetsDir() const
{
    return DataFolder::filePath(QStringLiteral("presets"));
}

QString ProjectLifecycle::presetPath(const QString &p_name) const
{
    // absoluteFilePath() returns an absolute name unchanged and does not resolve "..", so
    // loadPreset() and savePresetAs() put the name through ProjectName before they come here.
    return QDir(presetsDir()).absoluteFilePath(p_name);
}

// ---------------------------------------------------------------------------
// Reading and writing

ProjectDocument ProjectLifecycle::currentDocument(const QString &p_name) const
{
    // m_boards must be set; writeProjectFile(), rememberSaved() and isModified() test it before
    // they call.
    ProjectDocument document = ProjectBoards::capture(*m_boards, p_name);
    if (m_output)
        document.hasOutput = m_output->currentOutput(&document.output);
    // An output in use now wins. The stored one that could not be restored steps in only when
    // there is none, so saving on a desk without that output keeps the project's choice instead of
    // dropping it.
    if (!document.hasOutput && m_hasAbsentOutput) {
        document.hasOutput = true;
        document.output = m_absentOutput;
    }
    return document;
}

bool ProjectLifecycle::writeProjectFile(const QString &p_path)
{
    if (!m_boards)
        return false;
    // The stored name is the file name without its last suffix: "Evening.2.vcw" gives "Evening.2".
    return ProjectFileWriter::writeFile(p_path, currentDocument(QFileInfo(p_path).completeBaseName()), &m_lastError);
}

// The project's name is left out: a renamed project is not a modified one.
void ProjectLifecycle::rememberSaved()
{
    // To be called only once the boards hold what the file holds, as isModified() measures later
    // changes against this text.
    m_savedText = m_boards ? ProjectFileWriter::toXml(currentDocument(QString())) : QByteArray();
}

bool ProjectLifecycle::isModified() const
{
    // Only the resulting text counts, so a change that is undone by hand compares equal again.
    // Each call builds the whole XML anew, which makes this more than the reading of a flag.
    return m_boards && ProjectFileWriter::toXml(currentDocument(QString())) != m_savedText;
}

bool ProjectLifecycle::readProjectFile(const QString &p_path)
{
    ProjectFileReader reader;
    if (!reader.readFile(p_path)) {
        // Nothing is applied: the show that is open stays whole and a later save
        // cannot write a half-read project over the good file.
        m_lastError = reader.errorString();
        qWarning() << "[LOAD PROJECT] refused, the open show stays:" << p_path << m_lastError;
        return false;
    }
    if (!m_boards)
        return false;
    // A question may have been open since the first check: whatever went on
    // air meanwhile (a remote fire, a key) keeps its board.
    if (m_hooks.isPlaying && m_hooks.isPlaying()) {
        m_lastError = tr("Media is currently playing. Please stop playback before loading a new project.");
        qWarning() << "[LOAD PROJECT] refused, media went on air before the boards were replaced:" << p_path;
        return false;
    }
    // The refusals all lie above this line, while the open show is still untouched. From here on
    // its program source and output are forgotten and its boards replaced.
    const ProjectDocument &document = reader.document();
    if (m_hooks.forgetProgramSource)
        m_hooks.forgetProgramSource();
    if (m_output)
        m_output->forgetOutput();
    // True when the project names an output and there is no link to restore it, or the link could
    // not. A project without an output makes it false, so the absent output of the previous
    // project is not carried into this one.
    m_hasAbsentOutput = document.hasOutput && !(m_output && m_output->restoreOutput(document.output));
    if (m_hasAbsentOutput) {
        m_absentOutput = document.output;
        qDebug() << "[LOAD PROJECT] stored output not connected, kept in the project:" << document.output.connector;
    }
    ProjectBoards::apply(document, *m_boards, [this](SoundBoard *p_board) { prepareBoard(p_board); });
    return true;
}

// ---------------------------------------------------------------------------
// Project list

QStringList ProjectLifecycle::sortedProjectNames(const QStringList &p_names)
{
    // Names with a leading underscore come first, then the rest, both without regard to case:
    // "news.vcw", "_blank.vcw", "Alpha.vcw" become "_blank.vcw", "Alpha.vcw", "news.vcw". Names
    // that differ only in case count as equal, and std::sort promises no order between them.
    QStringList names = p_names;
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const bool aSystem = a.startsWith(QLatin1Char('_'));
        const bool bSystem = b.startsWith(QLatin1Char('_'));
        if (aSystem != bSystem)
            return aSystem;
        return a.toCaseFolded() < b.toCaseFolded();
    });
    return names;
}

void ProjectLifecycle::refreshProjectList()
{
    QDir dir(presetsDir());
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        qWarning() << "[PROJECT] unable to create the projects folder:" << dir.absolutePath();
    // The pattern has to match the whole name, so a temporary copy such as "Show.vcw.a1B2c3" does
    // not show up as a project.
    const QStringList names =
        sortedProjectNames(dir.entryList({QStringLiteral("*.vcw")}, QDir::Files, QDir::Unsorted));
    qDebug() << "[PROJECT] project list:" << names;
    if (!m_selector)
        return;
    // Clearing and filling the box changes its current index; unblocked, those signals would look
    // like a choice made by the operator.
    const QSignalBlocker blocker(m_selector);
    m_selector->clear();
    m_selector->addItems(names);
    m_selector->setMaxVisibleItems(int(names.size()));
    // The selector shows the project that is loaded, and nothing when its file is gone.
    m_selector->setCurrentIndex(m_currentProjectName.isEmpty() ? m_selector->currentIndex()
                                                               : m_selector->findText(m_currentProjectName, Qt::MatchExactly));
}

void ProjectLifecycle::selectWithoutLoading(const QString &p_name)
{
    if (!m_selector)
        return;
    const QSignalBlocker blocker(m_selector);
    // A name that is not in the list gives -1, which leaves the box with nothing selected. That is
    // also the outcome after a failed load when no project is open.
    m_selector->setCurrentIndex(m_selector->findText(p_name, Qt::MatchExactly));
}

// The blank project is the template of every new project: written when it is
// missing, written again when it does not read (an empty file left by a full
// disk, a broken one). Anything but a regular file is left alone and reported.
bool ProjectLifecycle::ensureBlankTemplate()
{
    const QString blankPath = presetPath(QLatin1String(BlankProjectName));
    const QFileInfo info(blankPath);
    QString reason;
    // exists() is true for a folder as well, hence the separate isFile() test below. The reason is
    // used only in the log line before the file is written again.
    if (info.exists() && ProjectFolder::isReadableProject(blankPath, &reason))
        return true;
    if (info.exists() && !info.isFile()) {
        qWarning() << "[PROJECT] the blank project is not a regular file:" << blankPath;
        QMessageBox::critical(m_dialogParent, tr("Project Initialization"),
                              withReason(tr("Unable to load the blank project:\n\n") + blankPath,
                                         tr("It is not a regular file.")));
        return false;
    }
    if (info.exists())
        qWarning() << "[PROJECT] the blank project does not read, written again:" << blankPath << reason;
    // Only the name is set; the rest stays as ProjectDocument constructs it. A project that loads
    // without a board is given one by ensureRequiredBoard().
    ProjectDocument blank;
    blank.name = QFileInfo(blankPath).completeBaseName();
    if (ProjectFileWriter::writeFile(blankPath, blank, &m_lastError))
        return true;
    QMessageBox::critical(m_dialogParent, tr("Project Initialization"),
                          withReason(tr("Unable to create the blank project:\n\n") + blankPath, m_lastError));
    return false;
}

void ProjectLifecycle::loadInitialProject(const QString &p_name)
{
    QDir().mkpath(presetsDir());
    // Runs before the template check and the listing, so a recovered project is seen by both: a
    // blank project that survives only as a temporary copy is taken back instead of being written
    // anew.
    ProjectFolder::cleanTemporaryCopies(presetsDir());
    const bool blankReady = ensureBlankTemplate();
    refreshProjectList();
    // A show asked for at start; the blank project when it does not load.
    if (!p_name.isEmpty() && p_name != QLatin1String(BlankProjectName) && m_selector
        && m_selector->findText(p_name, Qt::MatchExactly) >= 0) {
        selectWithoutLoading(p_name);
        // A failed load has already told the operator why, so control simply falls through to the
        // blank project.
        if (loadPreset(p_name))
            return;
    }
    selectWithoutLoading(QLatin1String(BlankProjectName));
    // Without a usable template no load is tried. If no project could be loaded,
    // m_currentProjectName stays empty and savePreset() will ask for a name.
    if (!blankReady || !loadPreset(QLatin1String(BlankProjectName))) {
        // Whatever the file held, the desk gets its board with emergency and colour bars.
        ensureRequiredBoard();
    }
}

// ---------------------------------------------------------------------------
// Loading

bool ProjectLifecycle::askToSaveCurrent(const QString &p_next)
{
    // True lets the load go on, false keeps the open show. With no project open, as at start,
    // there is nothing to save; the same name chosen again is handled by confirmReload().
    if (m_currentProjectName.isEmpty() || m_currentProjectName == p_next)
        return true;
    // The message box runs an event loop of its own, so timers and other events are still handled
    // while it is open; m_questionsOpen stays above zero for that time.
    const QuestionOpen open(m_questionsOpen);
    // The blank project is a template: Yes saves its content under a new name,
    // never over it; left as it was, there is nothing to save and No is the default.
    const bool blank = m_currentProjectName == QLatin1String(BlankProjectName);
    const QMessageBox::StandardButton safe = blank && !isModified() ? QMessageBox::No : QMessageBox::Yes;
    const auto answer = QMessageBox::question(m_dialogParent, tr("Load Project"),
                                              tr("Save current project before loading a new one?"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, safe);
    if (answer == QMessageBox::No) {
        qDebug() << "[LOAD PROJECT] current project not saved:" << m_currentProjectName;
        return true;
    }
    // Closing the box with Escape counts as Cancel and stops the load as well.
    if (answer != QMessageBox::Yes) {
        qDebug() << "[LOAD PROJECT] load cancelled:" << p_next;
        return false;
    }
    // A dismissed dialog or a failed write returns false, which stops the load and leaves the
    // content on the boards.
    if (blank)
        return saveBlankAs();
    // A failed save must stop the load too: going on would replace the boards, which still hold
    // the unsaved changes.
    if (writeProjectFile(presetPath(m_currentProjectName)))
        return true;
    QMessageBox::warning(m_dialogParent, tr("Save Project"),
                         withReason(tr("Unable to save current project:\n") + m_currentProjectName, m_lastError));
    return false;
}

bool ProjectLifecycle::confirmReload(const QString &p_name)
{
    // A reload that would change nothing goes ahead without a question. Otherwise No is the
    // default, so that a hasty Enter does not throw the changes away.
    if (!isModified())
        return true;
    const QuestionOpen open(m_questionsOpen);
    const auto answer = QMessageBox::question(
        m_dialogParent, tr("Load Project"),
        tr("Reload \"%1\" from its file? The changes that are not saved will be lost.").arg(p_name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    qDebug() << "[LOAD PROJECT] reload of the modified project" << p_name << "answered" << (answer == QMessageBox::Yes);
    return answer == QMessageBox::Yes;
}

void ProjectLifecycle::warnNotLoaded(const QString &p_title, const QString &p_text)
{
    QMessageBox::warning(m_dialogParent, p_title, p_text);
    // The selector goes back to the show that stays open.
    selectWithoutLoading(m_currentProjectName);
}

bool ProjectLifecycle::loadPreset(QString p_presetName)
{
    if (p_presetName.isEmpty())
        return false;
    // The name and playback checks come before any question, so the operator is not asked to save
    // for a load that would be refused anyway. Each refusal sets the selector back to the open
    // show, because choosing an entry has already moved it.
    QString nameError;
    if (!ProjectName::isValid(p_presetName, &nameError)) {
        qWarning() << "[LOAD PROJECT] refused a name outside the projects folder:" << p_presetName;
        warnNotLoaded(tr("Load Preset"), nameError);
        return false;
    }
    // Tested here to refuse early, and once more in readProjectFile(), because playback may start
    // while a question is open.
    if (m_hooks.isPlaying && m_hooks.isPlaying()) {
        qDebug() << "[LOAD PROJECT] refused while playing:" << p_presetName;
        warnNotLoaded(tr("Playback"),
                      tr("Media is currently playing. Please stop playback before loading a new project."));
        return false;
    }
    // The open project chosen again means going back to its file, where saving first would
    // overwrite the very state that is wanted; so it gets the reload question instead of the save
    // question.
    const bool go = p_presetName == m_currentProjectName ? confirmReload(p_presetName) : askToSaveCurrent(p_presetName);
    if (!go) {
        selectWithoutLoading(m_currentProjectName);
        return false;
    }
    const QString path = presetPath(p_presetName);
    if (m_hooks.startLoading)
        m_hooks.startLoading();
    // Lets pending events such as repaints through before the read holds this thread. User input
    // is left out, so a click cannot start a second load in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const bool read = readProjectFile(path);
    // Called after a failed read too, and before the warning, so the loading state does not stay
    // on behind the message box.
    if (m_hooks.finishLoading)
        m_hooks.finishLoading();
    if (!read) {
        warnNotLoaded(tr("Load Preset"), tr("Unable to load preset:\n") + path + QStringLiteral("\n\n") + m_lastError);
        return false;
    }
    initialiseAfterLoad(p_presetName);
    // initialiseAfterLoad() returns nothing. When there is no current board it leaves the name
    // alone, so a newly chosen name compares unequal here and the load counts as failed.
    return m_currentProjectName == p_presetName;
}

void ProjectLifecycle::followRename(const QString &p_old, const QString &p_new)
{
    // Only the loaded project matters here. The file must already carry its new name, as the
    // refresh looks for it in the folder. The saved text needs no update, since it is made without
    // the name.
    if (p_old.isEmpty() || p_old != m_currentProjectName)
        return;
    qDebug() << "[PROJECT] the loaded project was renamed:" << p_old << "->" << p_new;
    m_currentProjectName = p_new;
    refreshProjectList();
}

void ProjectLifecycle::ensureRequiredBoard()
{
    if (!m_boards)
        return;
    if (m_boards->boardCount() == 0) {
        qWarning() << "[OTVP SYSTEM] Project contains no Board." << "Creating the required system Board.";
        // A project may hold no board at all. The added one goes through prepareBoard() just like
        // the boards that a load creates, so its hidden pads are set up the same way.
        prepareBoard(m_boards->addBoard(tr("Board 1")));
    }
    SoundBoard *board = m_boards->currentBoard();
    if (!board) {
        qWarning() << "[OTVP SYSTEM] No current SoundBoard after initialization.";
        return;
    }
    // prepareBoard() hands its pads to the same hooks for each board it is given. This later call
    // leaves the hooks with the pads of the current board, provided that the picture files exist.
    initialiseHiddenPad(board->colorBarsPad(), ColorbarsFileName, m_hooks.setColorbarsPad, "Colorbars");
    initialiseHiddenPad(board->fallbackPad(), EmergencyFileName, m_hooks.setEmergencyPad, "Emergency");
}

void ProjectLifecycle::initialiseAfterLoad(const QString &p_name)
{
    if (!m_boards) {
        qWarning() << "[OTVP SYSTEM] BoardSelector or MonitorBoard unavailable";
        return;
    }
    // Comes before rememberSaved(), so a board added here is part of the remembered text. The
    // other way round, a project without boards would count as modified as soon as it was opened.
    ensureRequiredBoard();
    if (!m_boards->currentBoard())
        return;
    m_currentProjectName = p_name;
    rememberSaved();
    selectWithoutLoading(p_name);
    qDebug() << "[LOAD PROJECT] loaded:" << p_name;
    // Sent last, so that receivers find the name, the saved text and the selector already in their
    // new state.
    emit projectLoaded(p_name);
    QTimer::singleShot(0, this, &ProjectLifecycle::showColorbars);
    QTimer::singleShot(0, this, &ProjectLifecycle::showColorbars);
}

// Loads a prepared picture of the data folder into one of the board's hidden pads.
void ProjectLifecycle::initialiseHiddenPad(pad *p_pad, const char *p_fileName, const std::function<void(pad *)> &p_hook,
                                           const char *p_label)
{
    const QString path = DataFolder::filePath(QLatin1String(p_fileName));
    if (!p_pad) {
        qWarning().noquote() << QStringLiteral("[OTVP SYSTEM] %1 pad unavailable.").arg(QLatin1String(p_label));
    } else if (QFileInfo::exists(path)) {
        // The hook runs only after the media is set, and not at all when the pad or the file is
        // missing; those cases are logged and the load goes on.
        p_pad->setMedia(path);
        if (p_hook)
            p_hook(p_pad);
        qDebug().noquote() << QStringLiteral("[OTVP SYSTEM] %1 initialized:").arg(QLatin1String(p_label)) << path;
    } else {
        qWarning().noquote() << QStringLiteral("[OTVP SYSTEM] %1 file missing:").arg(QLatin1String(p_label)) << path;
    }
}

void ProjectLifecycle::showColorbars()
{
    // The load starts this through a timer, so it runs after control is back in the event loop.
    // The board is looked up anew instead of being carried over from the load.
    SoundBoard *board = m_boards ? m_boards->currentBoard() : nullptr;
    if (!board || !board->colorBarsPad())
        return;
    qDebug() << ">>> LOAD PRESET: SHOW PGM COLORBARS";
    board->colorBarsPad()->playToDeckA();
}

// ---------------------------------------------------------------------------
// Saving

bool ProjectLifecycle::saveBlankAs()
{
    QStringList names;
    // Without a selector the loop ends at once and the dialog gets an empty list.
    for (int i = 0; m_selector && i < m_selector->count(); ++i)
        names << m_selector->itemText(i);
    SavePresetDialog dialog(m_dialogParent, names);
    // Written by the lambda through a reference. That holds because the dialog is the sender and
    // is destroyed with this method, which ends the connection. It stays false when the dialog
    // closes without a save.
    bool saved = false;
    connect(&dialog, &SavePresetDialog::savePresetAs, this,
            [this, &saved](const QString &p_name) { saved = savePresetAs(p_name); });
    dialog.exec();
    qDebug() << "[SAVE PROJECT] blank project saved as:" << saved;
    return saved;
}

bool ProjectLifecycle::savePreset()
{
    // The blank template is never written over; a desk whose start project
    // failed has no file of its own either.
    if (m_currentProjectName == QLatin1String(BlankProjectName) || m_currentProjectName.isEmpty())
        return saveBlankAs();
    const QString path = presetPath(m_currentProjectName);
    if (!writeProjectFile(path)) {
        QMessageBox::warning(m_dialogParent, tr("Save Preset"),
                             withReason(tr("Unable to save project:\n") + path, m_lastError));
        return false;
    }
    // Only after the write has succeeded; otherwise isModified() would report unsaved changes as
    // saved.
    rememberSaved();
    qDebug() << ">>> Project saved and updated:" << path;
    emit projectSaved(m_currentProjectName);
    QMessageBox::information(m_dialogParent, tr("Save Preset"), tr("Project recorded and updated!"));
    return true;
}

bool ProjectLifecycle::savePresetAs(QString p_presetName)
{
    QString nameError;
    // The parameter is taken by value because the checked file name replaces it; from here on the
    // path, the selector and the signal use that form. An empty result means refused, with the
    // reason in nameError if there is one.
    p_presetName = ProjectName::fileName(p_presetName, &nameError);
    if (p_presetName.isEmpty()) {
        qWarning() << "[SAVE PROJECT] refused a name:" << nameError;
        QMessageBox::warning(m_dialogParent, tr("Save Preset"),
                             nameError.isEmpty() ? tr("Please enter a preset name.") : nameError);
        return false;
    }
    const QString path = presetPath(p_presetName);
    QDir().mkpath(presetsDir());
    if (!writeProjectFile(path)) {
        QMessageBox::warning(m_dialogParent, tr("Save Preset"),
                             withReason(tr("Unable to save preset:\n") + path, m_lastError));
        return false;
    }
    // Changed only after the write, so a failed save leaves the previous project current. It is
    // set before the list is refreshed, because refreshProjectList() selects the current name.
    m_currentProjectName = p_presetName;
    rememberSaved();
    qDebug() << "[SAVE PROJECT] saved as:" << path;
    refreshProjectList();
    selectWithoutLoading(p_presetName);
    emit projectSaved(p_presetName);
    return true;
}

// ---------------------------------------------------------------------------
// Fallback and colour-bars pads

QString ProjectLifecycle::extractResource(const QString &p_resource, bool p_replace)
{
    // The target is the same file whatever the resource. With p_replace the caller wants this very
    // resource, so a failed removal or copy returns an empty path. Without it a file already there
    // is kept, and the path is returned even when the copy failed.
    const QString target = DataFolder::filePath(QLatin1String(EmergencyFileName));
    DataFolder::ensureExists();
    // QFile::copy() does not overwrite, so the previous file has to go first.
    if (p_replace && QFileInfo::exists(target) && !QFile::remove(target)) {
        qWarning() << "FALLBACK: unable to remove previous resource:" << target;
        return QString();
    }
    if (!QFileInfo::exists(target)) {
        if (!QFile::copy(p_resource, target)) {
            qWarning() << (p_replace ? "FALLBACK: unable to extract resource:" : "EMERGENCY: unable to extract resource:")
                       << p_resource;
            if (p_replace)
                return QString();
        } else {
            // Resource copies are read-only; the next extraction must be able to replace it.
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        }
    }
    return target;
}

void ProjectLifecycle::preparePictures()
{
    // False keeps a picture that an earlier run or applyFallbackContent() has put there.
    extractResource(AppSettings::defaultFallbackContent(), false);
    // Nothing else writes the colour bars; without them the board's colour-bars pad stays empty.
    const QString colorbars = DataFolder::filePath(QLatin1String(ColorbarsFileName));
    if (!QFileInfo::exists(colorbars)) {
        if (QFile::copy(ColorbarsResource, colorbars))
            QFile::setPermissions(colorbars, QFile::permissions(colorbars) | QFileDevice::WriteOwner);
        else
            qWarning() << "[OTVP SYSTEM] unable to extract the colour bars to" << colorbars;
    }
    qDebug() << "[OTVP SYSTEM] pictures ready in" << DataFolder::path();
}

void ProjectLifecycle::prepareBoard(SoundBoard *p_board)
{
    // p_board and both of its hidden pads must exist, as they are used without a test. An empty
    // setting leaves the fallback pad as it is.
    QString content = AppSettings::fallbackContent();
    if (!content.isEmpty()) {
        // A path starting with ":/" lies inside the program's resources; it is copied out, so the
        // pad gets a file of the data folder.
        if (content.startsWith(QLatin1String(":/")))
            content = extractResource(content, false);
        qDebug() << "EMERGENCY SOURCE:" << content;
        if (m_hooks.setEmergencyPad)
            m_hooks.setEmergencyPad(p_board->fallbackPad());
        p_board->fallbackPad()->setMedia(content);
    }
    const QString path = DataFolder::filePath(QLatin1String(ColorbarsFileName));
    if (m_boards && m_boards->boardCount() <= 1)
        logColorbarsDiagnostic(path);   // once per load, not per board
    if (m_hooks.setColorbarsPad)
        m_hooks.setColorbarsPad(p_board->colorBarsPad());
    p_board->colorBarsPad()->setMedia(path);
    logColorbarsPad(p_board->colorBarsPad());
}

void ProjectLifecycle::logColorbarsDiagnostic(const QString &p_path)
{
    const QFileInfo info(p_path);
    // The header is enough to tell a readable picture: decoding the 4K bars here
    // held the desk on every load, and the pad has them read off this thread.
    QImageReader reader(p_path);
    // The file test comes first, so the reader is not asked about a folder or a missing path.
    const bool readable = info.isFile() && reader.canRead();
    // The size can be invalid even for a readable picture, if its format does not tell it
    // beforehand. The "Image decoded" line below therefore means a readable header with a valid
    // size, not decoded pixels.
    const QSize size = readable ? reader.size() : QSize();
    qDebug().noquote() << "========== COLORBARS DIAGNOSTIC ==========\n"
                       << "Data folder =" << DataFolder::path() << "\n"
                       << "Path =" << p_path << "\n"
                       << "Exists =" << info.exists() << "\n"
                       << "Is file =" << info.isFile() << "\n"
                       << "Readable =" << info.isReadable() << "\n"
                       << "Size =" << info.size() << "\n"
                       << "Image decoded =" << (readable && size.isValid()) << "\n"
                       << "Image size =" << size;
}

void ProjectLifecycle::logColorbarsPad(const pad *p_pad)
{
    // p_pad must not be null, as its state is read here. prepareBoard() calls this right after
    // setMedia(), so the log shows the pad as it stands at that moment.
    qDebug().noquote() << "COLORBARS PAD AFTER setSource:\n"
                       << "Pad =" << p_pad << "\n"
                       << "Has media =" << p_pad->hasMedia() << "\n"
                       << "Is image =" << p_pad->isImage() << "\n"
                       << "Source =" << p_pad->filePath() << "\n"
                       << QString(42, QLatin1Char('='));
}

void ProjectLifecycle::applyFallbackContent(QString path)
{
    if (!m_boards || path.isEmpty())
        return;
    if (path.startsWith(QLatin1String(":/"))) {
        // Replaces the extracted file, since a picture from an earlier choice may be in its place.
        // When that fails, the method returns before the loop and the pads keep the media they
        // had.
        path = extractResource(path, true);
        if (path.isEmpty())
            return;
    }
    // Goes over all boards, not just the current one, so the fallback stays the same when the
    // operator changes boards. Boards loaded later get theirs from prepareBoard(), which reads the
    // setting.
    for (int i = 0; i < m_boards->boardCount(); ++i) {
        SoundBoard *board = m_boards->boardAt(i);
        if (board && board->fallbackPad())
            board->fallbackPad()->setMedia(path);
    }
    qDebug() << "FALLBACK APPLIED:" << path;
}
