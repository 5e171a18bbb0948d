#pragma once

#include "plugins/TLPlugIn.h"
#include "plugins/TLPrefPanePlugInProtocol.h"

#include <QPointer>
#include <QWidget>

// The base of every plug-in's editor side, held by the preference pane: loads the editor's interface
// file, whose "setupView" outlet holds the plug-in's controls, and reads the two power flags as non-zero.
// A plug-in overrides the fill operations, defaultParameters and actionString.
class TLPrefPanePlugIn : public TLPlugIn, public TLPrefPanePlugInProtocol
{
    Q_OBJECT
    Q_PROPERTY(QWidget *setupView READ setupView WRITE setSetupView)

public:
    static inline const QString interfaceFileKey = QStringLiteral("TLEditNibFile");

    bool isBaseModule() const override;
    // Loads the file named by "TLEditNibFile" with this object as owner; nothing without the key.
    void loadNib() override;
    QWidget *setupView() const override;
    void setSetupView(QWidget *view);
    bool needsWakeUp() const override;
    void setNeedsWakeUp(bool needsWakeUp) override;
    bool needsWakeUpByDefault() const override;
    bool needsStartup() const override;
    void setNeedsStartup(bool needsStartup) override;
    bool needsStartupByDefault() const override;
    QString pluginName() const override;
    void fillSetupInterfaceFromParameters() override;
    void fillParametersFromSetupInterface() override;
    QVariantMap defaultParameters() const override;
    QString actionString() const override;

private:
    void storeFlag(const QString &key, bool value);

    QPointer<QWidget> _setupView;
};
