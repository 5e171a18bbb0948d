#pragma once

#include "foundation/OSKInterfaceLoader.h"

// Loads Qt Designer interface files with QUiLoader, connects the owner's outlets by object name and its
// actions ("on_<object>_<signal>" slots) by signal.
class OSKUiInterfaceLoader : public OSKInterfaceLoader
{
public:
    QObject *load(const QString &path, QObject *owner, QObject *parent) override;

    // The process-wide instance, registered with the core when the widget half is mapped.
    static OSKUiInterfaceLoader &sharedInstance();
};
