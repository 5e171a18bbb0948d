#pragma once

#include "widgets/TLPrefPanePlugIn.h"

// The editor side of the sleep action: a base action of the menu, without settings of its own, and
// needing neither a start-up nor a wake-up unless the user asks for one.
class TLSleepPrefPanePlugIn : public TLPrefPanePlugIn
{
    Q_OBJECT

public:
    bool isBaseModule() const override;
    QVariantMap defaultParameters() const override;
    QString actionString() const override;
};
