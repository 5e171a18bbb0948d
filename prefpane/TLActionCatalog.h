#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What the schedule list must know of the installed actions: which exist, and what a new entry of one
// starts with. The editor registry answers in the pane; a test may answer without any plug-in.
class TLActionCatalog
{
public:
    virtual ~TLActionCatalog() = default;

    virtual bool hasAction(const QString &identifier) const = 0;
    // Nothing when the action is unknown or its editor offers no defaults.
    virtual std::optional<QVariantMap> defaultParametersFor(const QString &identifier) const = 0;
};
