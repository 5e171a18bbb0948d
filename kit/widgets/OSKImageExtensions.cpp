/*
 * Loads an image by name from a bundle. It tries the resource whose file name is exactly the name
 * first, then the name with each extension Qt's image reader supports, and the first image that
 * decodes wins. The bundle can also be found from an object, either through the class registry or
 * else through the shared code object that holds the class's meta-object.
 */
#include "widgets/OSKImageExtensions.h"

#include "foundation/OSKBundle.h"

#include <QFileInfo>
#include <QImageReader>
#include <QObject>

#include <dlfcn.h>

QImage OSKImageExtensions::imageNamed(const QString &name, const OSKBundle *bundle)
{
    if (!bundle || name.isEmpty())
        return {};
    // The bundle's lookup also matches "name.*" in name order; only the exact name counts at first.
    const QString exact = bundle->pathForResource(name);
    // A file called "logo.png" asked for as "logo" fails this test and is tried again later under
    // the "png" format.
    if (!exact.isEmpty() && QFileInfo(exact).fileName() == name) {
        QImage image(exact);
        if (!image.isNull())
            return image;
    }
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString path = bundle->pathForResource(name, QString::fromLatin1(format));
        if (path.isEmpty())
            continue;
        QImage image(path);
        if (!image.isNull())
            return image;
    }
    return {};
}

QImage OSKImageExtensions::imageNamedInBundleOfInstance(const QString &name, const QObject *instance)
{
    return imageNamed(name, bundleOfInstance(instance));
}

OSKBundle *OSKImageExtensions::bundleOfInstance(const QObject *instance)
{
    if (!instance)
        return nullptr;
    if (OSKBundle *registered = OSKBundle::bundleForObject(instance))
        return registered;
    // A class's static meta-object lives in the code object that defines the class.
    Dl_info info{};
    if (dladdr(static_cast<const void *>(instance->metaObject()), &info) == 0 || !info.dli_fname)
        return nullptr;
    return OSKBundle::bundleContainingCodeObject(
        QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath());
}
