#pragma once

#include "output/outputinfo.h"

#include <QList>

#include <memory>

// Detection of the displays that can carry the program output. Each call of
// outputs() asks the system afresh.
class OutputProvider
{
public:
    virtual ~OutputProvider();
    virtual QList<OutputInfo> outputs() const = 0;

    // The provider of this platform, or null when detection is not available.
    static std::unique_ptr<OutputProvider> create();
};
