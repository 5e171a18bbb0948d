#pragma once

#include <QObject>
#include <QString>

#include <tl/expected.hpp>

// Builds the objects of an interface file. The core cannot depend on the widget toolkit, so the widget
// half of the Kit registers the one implementation when a process with a user interface maps it; in the
// daemon none is registered and interface files cannot be loaded.
class OSKInterfaceLoader
{
public:
    virtual ~OSKInterfaceLoader() = default;

    // Loads the interface file, parents its top-level object to `parent` (a widget, or nothing), and sets
    // every writable QObject-pointer property of `owner` (its outlets) to the file's object of that name.
    // Every outlet must be bound: an outlet without an object of its name and class, or a file that cannot
    // be read or built, fails the whole load with a message naming the file (and the outlet), leaves the
    // outlets untouched and builds nothing. The caller owns a top-level object without parent.
    virtual tl::expected<QObject *, QString> load(const QString &path, QObject *owner, QObject *parent) = 0;

    static void registerLoader(OSKInterfaceLoader *loader);
    // The registered loader, or nothing in a process without the widget half.
    static OSKInterfaceLoader *registeredLoader();
};
