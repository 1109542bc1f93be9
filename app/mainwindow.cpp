#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QDebug>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::beginMediaLoading() {}
void MainWindow::endMediaLoading() {}
void MainWindow::savePresetAs(QString) {}
void MainWindow::addSoundBoardAs(QString) {}
void MainWindow::savePreset() {}
void MainWindow::loadPreset(QString) {}
void MainWindow::addSoundBoard() {}
void MainWindow::openTimerDialog() {}
void MainWindow::updateRunningTime() {}
void MainWindow::updateCountdownTimers() {}
void MainWindow::openPresetManager() {}
void MainWindow::expandToolbar() {}
void MainWindow::viewLog() {}
void MainWindow::showAbout() {}
void MainWindow::openBroadcastSelector() {}
void MainWindow::disconnectOutput() {}
void MainWindow::toggleDeskLock(bool) {}
void MainWindow::togglePadSwapLock(bool) {}
void MainWindow::toggleTabSwapLock(bool) {}
void MainWindow::applyLocks() {}
void MainWindow::applyFallbackContent(QString) {}
void MainWindow::closeEvent(QCloseEvent *event) { QMainWindow::closeEvent(event); }
void MainWindow::resizeEvent(QResizeEvent *event) { QMainWindow::resizeEvent(event); }
void MainWindow::dragEnterEvent(QDragEnterEvent *event) { QMainWindow::dragEnterEvent(event); }
void MainWindow::createMonitorColumn() {}
void MainWindow::createUniversalComponents() {}
void MainWindow::createPlayout() {}
void MainWindow::createOutputWindow() {}
void MainWindow::createGpuOutput() {}
void MainWindow::createBoardArea() {}
void MainWindow::createLoadingOverlay() {}
void MainWindow::connectBoardSelector() {}
void MainWindow::connectTimers() {}
void MainWindow::buildSettingsMenu() {}
void MainWindow::styleClockWidgets() {}
void MainWindow::startRunningClock() {}
void MainWindow::connectToolbar() {}
void MainWindow::applyApplicationStyleSheet() {}
void MainWindow::loadInitialProject() {}
void MainWindow::openFallbackContentDialog() {}
void MainWindow::openVideoEditorDialog() {}
void MainWindow::openStorageFolder() {}
