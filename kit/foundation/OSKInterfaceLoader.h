#pragma once

#include <QObject>
#include <QString>

// Builds the objects of an interface file. The core cannot depend on the widget toolkit, so the widget
// half of the Kit registers the one implementation when a process with a user interface maps it; in the
// daemon none is registered and interface files cannot be loaded.
class OSKInterfaceLoader
{
public:
    virtual ~OSKInterfaceLoader() = default;

    // Loads the interface file, parents its top-level object to `parent` (a widget, or nothing), and sets
    // every writable QObject-pointer property of `owner` whose name equals an object's name (its outlets).
    // Nothing when the file cannot be read or built.
    virtual QObject *load(const QString &path, QObject *owner, QObject *parent) = 0;

    static void registerLoader(OSKInterfaceLoader *loader);
    // The registered loader, or nothing in a process without the widget half.
    static OSKInterfaceLoader *registeredLoader();
};
