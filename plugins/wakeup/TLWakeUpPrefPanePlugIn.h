#pragma once

#include "widgets/TLPrefPanePlugIn.h"

// The editor side of the wake action: a base action of the menu, without settings of its own. An entry
// that does not wake the machine would do nothing, so the wake-up flag stays on whatever is asked (the
// sheet then shows its box disabled); starting the machine from off stays the user's choice.
class TLWakeUpPrefPanePlugIn : public TLPrefPanePlugIn
{
    Q_OBJECT

public:
    bool isBaseModule() const override;
    bool needsWakeUp() const override;
    void setNeedsWakeUp(bool needsWakeUp) override;
    bool needsWakeUpByDefault() const override;
    QVariantMap defaultParameters() const override;
    QString actionString() const override;
};
