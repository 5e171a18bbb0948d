#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;

// The editor side of an action plug-in, held by the preference pane: its controls, the reading and
// writing of an entry's parameters, and what the schedule table and menus show of it. Only the widget
// half of the Kit implements it (TLPrefPanePlugIn); the core merely names the view type.
class TLPrefPanePlugInProtocol
{
public:
    virtual ~TLPrefPanePlugInProtocol() = default;

    virtual bool isBaseModule() const = 0;
    virtual void loadNib() = 0;
    virtual QWidget *setupView() const = 0;
    virtual bool needsWakeUp() const = 0;
    virtual void setNeedsWakeUp(bool needsWakeUp) = 0;
    virtual bool needsWakeUpByDefault() const = 0;
    virtual bool needsStartup() const = 0;
    virtual void setNeedsStartup(bool needsStartup) = 0;
    virtual bool needsStartupByDefault() const = 0;
    virtual QString pluginName() const = 0;
    virtual void fillSetupInterfaceFromParameters() = 0;
    virtual void fillParametersFromSetupInterface() = 0;
    virtual QVariantMap defaultParameters() const = 0;
    virtual QString actionString() const = 0;
};
