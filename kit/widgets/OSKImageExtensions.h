#pragma once

#include <QImage>
#include <QString>

class OSKBundle;
class QObject;

// Images found by name among a bundle's resources, as interface files and cells name them.
class OSKImageExtensions
{
public:
    // The resource of exactly that name; failing that, the name with each image type this process can
    // read, in Qt's order; a null image when none loads.
    static QImage imageNamed(const QString &name, const OSKBundle *bundle);
    // The same in the bundle whose code defines the object's class.
    static QImage imageNamedInBundleOfInstance(const QString &name, const QObject *instance);

    // The bundle whose code defines the object's most derived class: the class registry's answer, or for
    // a class never registered, the code object that holds its meta-object.
    static OSKBundle *bundleOfInstance(const QObject *instance);
};
