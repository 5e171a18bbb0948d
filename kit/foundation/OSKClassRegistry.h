#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <typeindex>

class OSKBundle;

// A class that code objects make known by name, as bundles need to find them: its factory and the
// class operations that loaders call before and after using it.
struct OSKClass
{
    QString name;
    std::type_index type;
    QString codeObjectPath; // the executable or shared object that defines the class
    std::function<QObject *()> create;
    std::function<bool(OSKBundle *)> initializeClass;
    std::function<void()> terminateClass;
};

// Every registered class of the process, keyed by the code object it came from, so that a bundle finds
// its own classes and any object's class leads back to its bundle.
class OSKClassRegistry
{
public:
    template<typename T> static bool registerClass(const char *name, const void *anchor);

    // The class of that name defined by one of the given code objects.
    static const OSKClass *find(const QString &name, const QStringList &codeObjectPaths);
    static const OSKClass *findByType(std::type_index type);
    static QList<OSKClass> classesOf(const QString &codeObjectPath);

private:
    static bool add(OSKClass description, const void *anchor);
};

template<typename T> bool OSKClassRegistry::registerClass(const char *name, const void *anchor)
{
    OSKClass description{
        QString::fromUtf8(name), std::type_index(typeid(T)), {}, [] { return new T; }, {}, {}};
    if constexpr (requires(OSKBundle * bundle) { T::initializeClass(bundle); })
        description.initializeClass = [](OSKBundle *bundle) {
            return bool(T::initializeClass(bundle));
        };
    else
        description.initializeClass = [](OSKBundle *) {
            return true;
        };
    if constexpr (requires { T::terminateClass(); })
        description.terminateClass = [] {
            T::terminateClass();
        };
    else
        description.terminateClass = [] {
        };
    return add(std::move(description), anchor);
}

// Registers a default-constructible QObject class under its own name. The anchor, private to the code
// object that expands the macro, tells the registry which code object defines the class.
#define OSK_REGISTER_CLASS(ClassName)                                                                        \
    namespace {                                                                                              \
    const bool _oskRegistered##ClassName =                                                                   \
        OSKClassRegistry::registerClass<ClassName>(#ClassName, &_oskRegistered##ClassName);                  \
    }
