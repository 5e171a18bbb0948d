#pragma once

#include <QAnyStringView>
#include <QList>
#include <QString>
#include <QVariant>

#include <concepts>
#include <variant>

// One argument of a log format: an integer, a real, a text or any property-list value for "%@".
class OSKFormatArgument
{
public:
    template<std::signed_integral T>
    OSKFormatArgument(T value)
        : _value(qint64(value))
    {}
    template<std::unsigned_integral T>
    OSKFormatArgument(T value)
        : _value(quint64(value))
    {}
    OSKFormatArgument(bool value)
        : _value(QVariant(value))
    {}
    OSKFormatArgument(double value)
        : _value(value)
    {}
    OSKFormatArgument(const char *utf8)
        : _value(QString::fromUtf8(utf8))
    {}
    OSKFormatArgument(const QString &text)
        : _value(text)
    {}
    OSKFormatArgument(const QVariant &value)
        : _value(value)
    {}
    OSKFormatArgument(const void *pointer)
        : _value(pointer)
    {}

    qint64 toInteger() const;
    double toReal() const;
    QString toText() const;
    const void *toPointer() const;
    bool isUnsigned() const { return std::holds_alternative<quint64>(_value); }

private:
    std::variant<qint64, quint64, double, QString, QVariant, const void *> _value;
};

// Formats like the system's messages are written: printf conversions plus "%@" for a value's description.
// A conversion without an argument is kept as written, so a faulty message never loses its text.
QString OSKFormat(QAnyStringView format, const QList<OSKFormatArgument> &arguments);

// The textual description of a property-list value, as "%@" shows it.
QString OSKDescription(const QVariant &value);
