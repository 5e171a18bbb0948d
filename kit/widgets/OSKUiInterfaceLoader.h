#pragma once

#include "foundation/OSKInterfaceLoader.h"

// Loads Qt Designer interface files with QUiLoader and connects the owner's outlets by object name.
class OSKUiInterfaceLoader : public OSKInterfaceLoader
{
public:
    QObject *load(const QString &path, QObject *owner, QObject *parent) override;

    // The process-wide instance, registered with the core when the widget half is mapped.
    static OSKUiInterfaceLoader &sharedInstance();
};
