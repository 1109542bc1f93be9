#pragma once

#include "project/projectdocument.h"

// What a project needs from the program output: the fields of the chosen output
// for saving, and a lookup that finds and shows a stored output when loading.
// The main window implements it with the broadcast selector and the output window.
class ProjectOutputLink
{
public:
    virtual ~ProjectOutputLink() = default;
    // False when no output is chosen; p_output is then left alone.
    virtual bool currentOutput(ProjectOutput *p_output) const = 0;
    // Forgets the chosen output before a project is applied.
    virtual void forgetOutput() = 0;
    // Looks the stored output up among the present displays and shows the program
    // there; false when it is not connected (format and adaptation are kept anyway).
    virtual bool restoreOutput(const ProjectOutput &p_output) = 0;
};
