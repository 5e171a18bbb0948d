#include "widgets/OSKUiInterfaceLoader.h"

#include <QFile>
#include <QMetaProperty>
#include <QUiLoader>
#include <QWidget>

namespace {

void connectOutlets(QObject *owner, QObject *root)
{
    if (!owner || !root)
        return;
    const QMetaObject *meta = owner->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QMetaType type = property.metaType();
        if (!property.isWritable() || !(type.flags() & QMetaType::PointerToQObject))
            continue;
        const QString name = QString::fromLatin1(property.name());
        QObject *target = root->objectName() == name ? root : root->findChild<QObject *>(name);
        if (!target)
            continue;
        // Only an object of the outlet's own class (or a subclass) may be set into it.
        const QMetaObject *wanted = type.metaObject();
        if (wanted && !target->metaObject()->inherits(wanted))
            continue;
        property.write(owner, QVariant::fromValue(target));
    }
}

// Mapping the widget half is what makes interface files loadable in a process.
[[maybe_unused]] const bool registered = [] {
    OSKInterfaceLoader::registerLoader(&OSKUiInterfaceLoader::sharedInstance());
    return true;
}();

} // namespace

OSKUiInterfaceLoader &OSKUiInterfaceLoader::sharedInstance()
{
    static OSKUiInterfaceLoader loader;
    return loader;
}

QObject *OSKUiInterfaceLoader::load(const QString &path, QObject *owner, QObject *parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QUiLoader loader;
    QWidget *root = loader.load(&file, qobject_cast<QWidget *>(parent));
    connectOutlets(owner, root);
    return root;
}
