#pragma once

#include "output/outputinfo.h"
#include "output/outputprovider.h"

#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class BoardSelector;
class CustomDisplaySetup;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;

// The modal dialog in which the operator picks the display of the program
// output and the adaptation, and sees whether the boards' visual content
// shares one format. Built anew for every opening.
class BroadcastSelector : public QDialog
{
    Q_OBJECT

public:
    static constexpr int OutputRowHeight = 48;
    static constexpr int VisibleOutputRows = 3;

    BroadcastSelector(BoardSelector *p_content, QWidget *p_parent = nullptr);
    // With a provider of the caller's, or none (detection not available).
    BroadcastSelector(BoardSelector *p_content, std::unique_ptr<OutputProvider> p_provider, QWidget *p_parent = nullptr);
    ~BroadcastSelector() override;

    bool hasValidSelection() const;
    OutputInfo selectedOutput() const;
    bool isCustomSelected() const;
    QString selectedFormat() const;
    QString selectedAdaptation() const;
    void setSelection(const OutputInfo &p_current, const QString &p_format, const QString &p_adaptation);
    OutputInfo findOutput(const QString &p_connector, const QString &p_displayName) const;
    // Among p_outputs with both texts equal: the one on the screen named
    // p_screenName, else the one at p_position, else the first (what a file
    // without the screen's name gets); an empty record when none has the texts.
    static OutputInfo findOutput(const QList<OutputInfo> &p_outputs, const QString &p_connector,
                                 const QString &p_displayName, const QString &p_screenName = QString(),
                                 std::optional<QPoint> p_position = std::nullopt);
    // The same choice as a row of p_outputs, -1 for none.
    static int indexOfOutput(const QList<OutputInfo> &p_outputs, const QString &p_connector,
                             const QString &p_displayName, const QString &p_screenName = QString(),
                             std::optional<QPoint> p_position = std::nullopt);

    // The list text of one output.
    static QString outputText(const OutputInfo &p_output);

signals:
    void adaptationChanged(QString adaptation);
    void disconnectOutputRequested();

protected:
    void showEvent(QShowEvent *p_event) override;

private slots:
    void refresh();
    void confirmCloseOutput();

private:
    void buildForm();
    void fitToContents();
    void placeOnScreen();
    QWidget *buildFormatGroup();
    QWidget *buildOutputGroup();
    QWidget *buildAdaptationGroup();
    QLayout *buildButtons();
    void scanFormats();
    void listOutputs();
    int preselectedRow() const;
    void clearOutputList();
    void addOutputRows(QVBoxLayout *p_rows);
    void addCustomRow();
    QRadioButton *checkedOutputButton() const;
    const OutputInfo *checkedRecord() const;
    QList<QRadioButton *> adaptationButtons() const;

    BoardSelector *m_content = nullptr;
    std::unique_ptr<OutputProvider> m_provider;
    QList<OutputInfo> m_outputs;

    QLabel *m_resolutionLabel = nullptr;
    QLabel *m_aspectLabel = nullptr;
    QLabel *m_sourceLabel = nullptr;
    QWidget *m_outputContainer = nullptr;
    QVBoxLayout *m_outputLayout = nullptr;
    QButtonGroup *m_outputGroup = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QRadioButton *m_customButton = nullptr;
    CustomDisplaySetup *m_customSetup = nullptr;
    QRadioButton *m_ioEqual = nullptr;
    QRadioButton *m_fitToOutput = nullptr;
    QRadioButton *m_adaptHorizontal = nullptr;
    QRadioButton *m_adaptVertical = nullptr;
    QPushButton *m_removeOutputButton = nullptr;

    friend class BroadcastSelectorTestAccess;
};
