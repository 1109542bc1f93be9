#pragma once

#include "stream/streamdestination.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;

// The streams and recordings, edited by the operator: a list of
// destinations and the form of the one selected. OK stays disabled while
// any destination could not start; the verdict says why.
class StreamDestinationsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit StreamDestinationsDialog(const QList<StreamDestination> &p_destinations, QWidget *p_parent = nullptr);

    QList<StreamDestination> destinations() const { return m_destinations; }

    // For tests and the desk: the form's fields.
    QListWidget *list() const { return m_list; }

private:
    void buildForm();
    QWidget *buildSrtPage();
    QWidget *buildRtmpPage();
    QWidget *buildUdpPage();
    QWidget *buildFilePage();
    void addDestination();
    void removeDestination();
    void showDestination(int p_row);
    void takeForm();
    void refreshVerdict();
    void chooseFolder();

    QList<StreamDestination> m_destinations;
    int m_shown = -1;
    bool m_showing = false;
    QListWidget *m_list = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_kind = nullptr;
    QStackedWidget *m_pages = nullptr;
    QSpinBox *m_bitrate = nullptr;
    QLineEdit *m_srtHost = nullptr;
    QSpinBox *m_srtPort = nullptr;
    QComboBox *m_srtMode = nullptr;
    QSpinBox *m_srtLatency = nullptr;
    QLineEdit *m_srtPassphrase = nullptr;
    QLineEdit *m_rtmpUrl = nullptr;
    QLineEdit *m_rtmpKey = nullptr;
    QLineEdit *m_udpHost = nullptr;
    QSpinBox *m_udpPort = nullptr;
    QLineEdit *m_folder = nullptr;
    QLineEdit *m_pattern = nullptr;
    QComboBox *m_container = nullptr;
    QLabel *m_verdict = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
