#include "widgets/OSKUiInterfaceLoader.h"

#include "widgets/OSKKitWidgetFactory.h"

#include <QFile>
#include <QMetaProperty>
#include <QUiLoader>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// Every outlet of the owner with the file's object of its name, or why one has none. A controller whose
// outlet was renamed in the file would otherwise run with a null pointer where it expects a control.
tl::expected<QList<std::pair<QMetaProperty, QObject *>>, QString> outletBindings(const QObject *owner,
                                                                                 QObject *root)
{
    QList<std::pair<QMetaProperty, QObject *>> bindings;
    if (!owner)
        return bindings;
    const QMetaObject *meta = owner->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QMetaType type = property.metaType();
        if (!property.isWritable() || !(type.flags() & QMetaType::PointerToQObject))
            continue;
        const QString name = QString::fromLatin1(property.name());
        QObject *target = root->objectName() == name ? root : root->findChild<QObject *>(name);
        const QMetaObject *wanted = type.metaObject();
        if (!target)
            return tl::unexpected(QStringLiteral("no object named \"%1\" for the outlet of %2")
                                      .arg(name, QString::fromLatin1(meta->className())));
        if (wanted && !target->metaObject()->inherits(wanted))
            return tl::unexpected(QStringLiteral("the object \"%1\" is a %2, the outlet of %3 needs a %4")
                                      .arg(name, QString::fromLatin1(target->metaObject()->className()),
                                           QString::fromLatin1(meta->className()),
                                           QString::fromLatin1(wanted->className())));
        bindings.append({property, target});
    }
    return bindings;
}

// The owner's slots named "on_<object name>_<signal name>" are its actions: each is connected to that
// signal of the interface object of that name, as Designer's own convention has it.
void connectActions(QObject *owner, QObject *root)
{
    if (!owner)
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

tl::expected<QObject *, QString> OSKUiInterfaceLoader::load(const QString &path, QObject *owner,
                                                            QObject *parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tl::unexpected(QStringLiteral("%1: %2").arg(path, file.errorString()));
    KitUiLoader loader;
    std::unique_ptr<QWidget> root(loader.load(&file, qobject_cast<QWidget *>(parent)));
    if (!root)
        return tl::unexpected(QStringLiteral("%1: %2").arg(path, loader.errorString()));
    const auto bindings = outletBindings(owner, root.get());
    if (!bindings)
        return tl::unexpected(QStringLiteral("%1: %2").arg(path, bindings.error()));
    for (const auto &[property, target] : *bindings)
        property.write(owner, QVariant::fromValue(target));
    connectActions(owner, root.get());
    return root.release();
}
