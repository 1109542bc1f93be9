#pragma once

#include <functional>

#include "project/projectoutputlink.h"

struct OutputInfo;

// Connects a project's output element to the main window's output choice:
// saving reads the choice, loading looks the stored display up among the
// present ones through the broadcast selector and shows the program there.
class ProjectOutputBridge : public ProjectOutputLink
{
public:
    struct Choice
    {
        std::function<bool(OutputInfo *, QString *, QString *)> current;
        std::function<void()> forget;
        // Format and adaptation are kept even when the display is gone.
        std::function<void(const QString &, const QString &)> keepTexts;
        std::function<void(const OutputInfo &)> show;
    };

    explicit ProjectOutputBridge(Choice p_choice);

    bool currentOutput(ProjectOutput *p_output) const override;
    void forgetOutput() override;
    bool restoreOutput(const ProjectOutput &p_output) override;

private:
    Choice m_choice;
};
