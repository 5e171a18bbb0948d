/*
 * Gives plug-in editors their default behaviour. It loads the editing interface file named under a
 * key and keeps the setup view outlet. It also stores the wake-up and start-up flags in the
 * entry's parameters, and reads them back as true for any non-zero value. The fill operations,
 * default parameters and action text stay empty or placeholders until a plug-in overrides them.
 */
#include "widgets/TLPrefPanePlugIn.h"

#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"

bool TLPrefPanePlugIn::isBaseModule() const
{
    return false;
}

void TLPrefPanePlugIn::loadNib()
{
    loadInterfaceFileNamedBy(interfaceFileKey);
}

QWidget *TLPrefPanePlugIn::setupView() const
{
    return _setupView;
}

void TLPrefPanePlugIn::setSetupView(QWidget *view)
{
    _setupView = view;
}

void TLPrefPanePlugIn::storeFlag(const QString &key, bool value)
{
    // The check box's state must not be lost because the entry had no parameters yet.
    if (!parameters())
        setParameters(QVariantMap());
    // The flag is stored as a bool, which the getters read back through isNonZero as true or
    // false.
    parameters()->insert(key, value);
}

bool TLPrefPanePlugIn::needsWakeUp() const
{
    return OSKValueReader::isNonZero(parameterValue(TLScheduleKeys::needsWakeUp));
}

void TLPrefPanePlugIn::setNeedsWakeUp(bool needsWakeUp)
{
    storeFlag(TLScheduleKeys::needsWakeUp, needsWakeUp);
}

bool TLPrefPanePlugIn::needsWakeUpByDefault() const
{
    return false;
}

bool TLPrefPanePlugIn::needsStartup() const
{
    return OSKValueReader::isNonZero(parameterValue(TLScheduleKeys::needsStartup));
}

void TLPrefPanePlugIn::setNeedsStartup(bool needsStartup)
{
    storeFlag(TLScheduleKeys::needsStartup, needsStartup);
}

bool TLPrefPanePlugIn::needsStartupByDefault() const
{
    return false;
}

QString TLPrefPanePlugIn::pluginName() const
{
    return TLPlugIn::pluginName();
}

void TLPrefPanePlugIn::fillSetupInterfaceFromParameters() {}

void TLPrefPanePlugIn::fillParametersFromSetupInterface() {}

QVariantMap TLPrefPanePlugIn::defaultParameters() const
{
    return {};
}

QString TLPrefPanePlugIn::actionString() const
{
    return QStringLiteral("-");
}
