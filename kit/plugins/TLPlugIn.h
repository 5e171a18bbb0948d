#pragma once

#include "plugins/TLPlugInProtocol.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <mutex>

// The common base of the three sides of every action plug-in: the bundle that holds the plug-in's
// class, the entry's "Action Parameters" and the date of the occurrence the object serves.
// Access is not synchronized: an object belongs to one occurrence, request or editor at a time.
class TLPlugIn : public QObject, public TLPlugInProtocol
{
    Q_OBJECT

public:
    static inline const QString pluginNameKey = QStringLiteral("Plugin Name");

    TLPlugIn();
    ~TLPlugIn() override;

    // Class operations, found by the class registry on every derived class. A plug-in hides them with
    // its own to prepare class-wide state or to refuse being loaded.
    static bool initializeClass(OSKBundle *bundle);
    static void terminateClass();

    // The bundle of the object's most derived class unless set otherwise.
    OSKBundle *bundle() const override;
    void setBundle(OSKBundle *bundle);
    QString pluginIdentifier() const override;
    void setParameters(const std::optional<QVariantMap> &parameters) override;
    QVariantMap *parameters() override;
    const QVariantMap *parameters() const override;
    void setCalendarDate(const std::optional<QDateTime> &date) override;
    std::optional<QDateTime> calendarDate() const override;
    qint64 timeBeforeSelfAnticipation() const override;
    qint32 timeOut() const override;

    // "Plugin Name" from the default string table of the bundle of the object's class; the key itself
    // when the table lacks it.
    virtual QString pluginName() const;

    // The Kit's own bundle, whose string table holds the framework's texts.
    static OSKBundle *frameworkBundle();

protected:
    // A parameter as stored; invalid when it or the whole dictionary is absent, so it reads as 0.
    QVariant parameterValue(const QString &key) const;
    // The user-info of a request about this occurrence: "Schedule Date", "Schedule Bundle Path" and,
    // when asked, "Schedule Parameters". Nothing without a date or a bundle: the peer could not tell
    // which occurrence is meant.
    std::optional<QVariantMap> occurrenceInfo(bool withParameters) const;
    // Loads the interface file that the bundle's Info.plist names under `infoKey`, with this object as
    // owner, through the loader the widget half registers. The file's objects live as long as this one.
    // False, with a log line, when the bundle names no file or it cannot be loaded with every outlet.
    bool loadInterfaceFileNamedBy(const QString &infoKey);

private:
    mutable std::once_flag _bundleResolved;
    mutable OSKBundle *_bundle = nullptr;
    std::optional<QVariantMap> _parameters;
    std::optional<QDateTime> _calendarDate;
    QList<QPointer<QObject>> _interfaceObjects;
};
