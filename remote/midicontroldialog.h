#pragma once

#include "remote/midimapping.h"
#include "remote/midisettings.h"

#include <QDialog>

class MidiControl;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;

// The MIDI controller's ports, lights, grid and single bindings. Not modal:
// learning a binding takes a click on the desk while it is open.
class MidiControlDialog : public QDialog
{
    Q_OBJECT

public:
    MidiControlDialog(MidiControl *p_control, QWidget *p_parent = nullptr);

    MidiSettings settings() const;
    MidiMapping mapping() const;

private:
    void buildPorts();
    void buildGrid();
    void buildBindings();
    void listPorts();
    void showMapping(const MidiMapping &p_mapping);
    void apply();
    static QString describe(const MidiMapping::Binding &p_binding);

    MidiControl *m_control;
    MidiMapping m_mapping;
    QComboBox *m_api = nullptr;
    QComboBox *m_input = nullptr;
    QComboBox *m_output = nullptr;
    QComboBox *m_profile = nullptr;
    QCheckBox *m_gridEnabled = nullptr;
    QSpinBox *m_gridChannel = nullptr;
    QSpinBox *m_gridFirstNote = nullptr;
    QSpinBox *m_gridRows = nullptr;
    QSpinBox *m_gridColumns = nullptr;
    QSpinBox *m_gridRowStep = nullptr;
    QCheckBox *m_gridBottomUp = nullptr;
    QListWidget *m_bindings = nullptr;
    QLabel *m_learnState = nullptr;
};
