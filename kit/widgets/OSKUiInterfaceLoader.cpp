#include "widgets/OSKUiInterfaceLoader.h"

#include "widgets/OSKKitWidgetFactory.h"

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

// The owner's slots named "on_<object name>_<signal name>" are its actions: each is connected to that
// signal of the interface object of that name, as Designer's own convention has it.
void connectActions(QObject *owner, QObject *root)
{
    if (!owner || !root)
        return;
    QList<QObject *> objects = root->findChildren<QObject *>();
    objects.prepend(root);
    const QMetaObject *meta = owner->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod slot = meta->method(i);
        const QByteArray name = slot.name();
        if (slot.methodType() != QMetaMethod::Slot || !name.startsWith("on_"))
            continue;
        for (QObject *object : std::as_const(objects)) {
            const QByteArray objectName = object->objectName().toUtf8();
            const QByteArray prefix = "on_" + objectName + '_';
            if (objectName.isEmpty() || !name.startsWith(prefix))
                continue;
            const QByteArray signalName = name.mid(prefix.size());
            const QMetaObject *senderMeta = object->metaObject();
            for (int j = 0; j < senderMeta->methodCount(); ++j) {
                const QMetaMethod signal = senderMeta->method(j);
                if (signal.methodType() == QMetaMethod::Signal && signal.name() == signalName &&
                    QMetaObject::checkConnectArgs(signal, slot)) {
                    QObject::connect(object, signal, owner, slot);
                    break;
                }
            }
        }
    }
}

// Qt's loader, which also makes the Kit's own widgets that a file names.
class KitUiLoader : public QUiLoader
{
public:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        QWidget *widget = OSKCreateKitWidget(className, parent, name);
        return widget ? widget : QUiLoader::createWidget(className, parent, name);
    }
};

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
    KitUiLoader loader;
    QWidget *root = loader.load(&file, qobject_cast<QWidget *>(parent));
    connectOutlets(owner, root);
    connectActions(owner, root);
    return root;
}
