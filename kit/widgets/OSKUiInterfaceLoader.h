#pragma once

#include "foundation/OSKInterfaceLoader.h"

// Loads Qt Designer interface files with QUiLoader, binds the owner's outlets by object name, all or
// none, and connects its actions ("on_<object>_<signal>" slots) by signal.
class OSKUiInterfaceLoader : public OSKInterfaceLoader
{
public:
    tl::expected<QObject *, QString> load(const QString &path, QObject *owner, QObject *parent) override;

    // The process-wide instance, registered with the core when the widget half is mapped.
    static OSKUiInterfaceLoader &sharedInstance();
};
