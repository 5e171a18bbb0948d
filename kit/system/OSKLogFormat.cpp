/*
 * Formats log messages printf-style, with "%@" added for any value, by walking the format once and
 * turning each conversion into text from the next argument in turn. Each OSKFormatArgument holds
 * one alternative (integer, unsigned, real, string, QVariant or pointer) and converts to whatever
 * the conversion asks for. Integer and real conversions are passed back through QString::asprintf
 * with a rebuilt specifier. The others are built here and padded to the width. OSKDescription
 * renders QVariants, nesting lists and maps with four-space indents.
 */
#include "system/OSKLogFormat.h"

#include <QDateTime>
#include <QStringList>

#include <limits>

qint64 OSKFormatArgument::toInteger() const
{
    // Real values are cut toward zero (2.9 gives 2), and strings that do not parse give 0. A
    // pointer gives its address as a number.
    if (auto v = std::get_if<qint64>(&_value))
        return *v;
    if (auto v = std::get_if<quint64>(&_value))
        return qint64(*v);
    if (auto v = std::get_if<double>(&_value))
        return qint64(*v);
    if (auto v = std::get_if<QString>(&_value))
        return v->toLongLong();
    if (auto v = std::get_if<QVariant>(&_value))
        return v->toLongLong();
    return qint64(reinterpret_cast<quintptr>(std::get<const void *>(_value)));
}

double OSKFormatArgument::toReal() const
{
    if (auto v = std::get_if<double>(&_value))
        return *v;
    if (auto v = std::get_if<quint64>(&_value))
        return double(*v);
    if (auto v = std::get_if<QString>(&_value))
        return v->toDouble();
    if (auto v = std::get_if<QVariant>(&_value))
        return v->toDouble();
    // What is left, a signed integer or a pointer, goes through toInteger.
    return double(toInteger());
}

QString OSKFormatArgument::toText() const
{
    if (auto v = std::get_if<QString>(&_value))
        return *v;
    if (auto v = std::get_if<QVariant>(&_value))
        return OSKDescription(*v);
    if (auto v = std::get_if<qint64>(&_value))
        return QString::number(*v);
    if (auto v = std::get_if<quint64>(&_value))
        return QString::number(*v);
    if (auto v = std::get_if<double>(&_value))
        return QString::number(*v);
    return QString::asprintf("%p", std::get<const void *>(_value));
}

const void *OSKFormatArgument::toPointer() const
{
    if (auto v = std::get_if<const void *>(&_value))
        return *v;
    // "%p" given an integer prints it as an address, as printf does.
    return reinterpret_cast<const void *>(quintptr(toInteger())); // NOLINT(performance-no-int-to-ptr)
}

namespace {

QString indented(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\n'), QLatin1String("\n    "));
    return out;
}

// Strings that hold anything but letters, digits and a few marks are quoted, as descriptions show them.
QString quotedIfNeeded(const QString &text)
{
    // An empty string is never plain, so it shows as "". A string such as a b becomes "a b", with
    // backslashes and quotes escaped.
    bool plain = !text.isEmpty();
    for (QChar c : text) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') ||
              c == QLatin1Char('/')))
            plain = false;
    }
    if (plain)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString describeNested(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return quotedIfNeeded(value.toString());
    return OSKDescription(value);
}

struct Conversion
{
    QString flags;
    QString width;
    QString precision;
    QString length;
    QChar type;
    qsizetype end = 0;
};

bool parseConversion(const QString &format, qsizetype start, Conversion &out)
{
    // The parts are read in printf's order: flags, width, "." with its precision, then length.
    // "%-8.3ls" gives flags "-", width "8", precision ".3", length "l" and type 's'. "*" is not
    // taken as a width, so "%*d" fails on the type '*'.
    qsizetype i = start + 1;
    auto take = [&](auto accept) {
        QString part;
        while (i < format.size() && accept(format.at(i)))
            part += format.at(i++);
        return part;
    };
    out.flags = take([](QChar c) { return QStringLiteral("-+ #0'").contains(c); });
    out.width = take([](QChar c) { return c.isDigit(); });
    if (i < format.size() && format.at(i) == QLatin1Char('.')) {
        ++i;
        out.precision = QLatin1Char('.') + take([](QChar c) { return c.isDigit(); });
    }
    out.length = take([](QChar c) { return QStringLiteral("hlqLzjt").contains(c); });
    // A format that ends inside a conversion leaves end at 0. OSKFormat then copies just the "%".
    if (i >= format.size())
        return false;
    out.type = format.at(i);
    out.end = i + 1;
    return QStringLiteral("diouxXcsSfFeEgGaAp@").contains(out.type);
}

QString padded(const QString &text, const Conversion &c)
{
    // An empty width reads as 0, which leaves every text as it is.
    const int width = c.width.toInt();
    if (text.size() >= width)
        return text;
    return c.flags.contains(QLatin1Char('-')) ? text.leftJustified(width) : text.rightJustified(width);
}

QString convert(const Conversion &c, const OSKFormatArgument &argument)
{
    // The length letters are dropped here, and each case supplies the one its argument needs.
    // "%5ld" becomes "%5" plus "lld".
    const QString conversion = QLatin1Char('%') + c.flags + c.width + c.precision;
    const char type = c.type.toLatin1();
    switch (type) {
    case 'd':
    case 'i':
        return QString::asprintf(qPrintable(conversion + QLatin1String("lld")),
                                 (long long)argument.toInteger());
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
        // With "%x", -1 gives ffffffff. With "%lx" it gives ffffffffffffffff.
        quint64 bits = quint64(argument.toInteger());
        // Without a "l" the argument is a 32-bit value, as a C caller would have passed it.
        if (!c.length.contains(QLatin1Char('l')) && !c.length.contains(QLatin1Char('q')) &&
            !c.length.contains(QLatin1Char('z')) && !c.length.contains(QLatin1Char('j')))
            bits &= std::numeric_limits<quint32>::max();
        return QString::asprintf(qPrintable(conversion + QLatin1String("ll") + QLatin1Char(type)),
                                 (unsigned long long)bits);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        return QString::asprintf(qPrintable(conversion + QLatin1Char(type)), argument.toReal());
    case 'c':
        // The character is the integer's low 16 bits, padded to the width but never given a
        // precision.
        return padded(QString(QChar(char16_t(argument.toInteger()))), c);
    case 'p':
        return padded(QString::asprintf("%p", argument.toPointer()), c);
    default: { // s, S, @
        QString text = argument.toText();
        // A precision cuts "%.3s" of "abcdef" to "abc". "%@" ignores the precision.
        if (!c.precision.isEmpty() && type != '@')
            text.truncate(c.precision.mid(1).toInt());
        return padded(text, c);
    }
    }
}

} // namespace

// Nested values are shown one per line and indented four spaces a level. A list [1, "a b"] reads
// "(\n    1,\n    \"a b\"\n)", and an empty one reads "(\n)". Map keys follow QVariantMap's sorted
// order. A top-level string goes through the default case without quotes.
QString OSKDescription(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("(null)");
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items << QLatin1String("    ") + indented(describeNested(item));
        return items.isEmpty()
                   ? QStringLiteral("(\n)")
                   : QLatin1String("(\n") + items.join(QLatin1String(",\n")) + QLatin1String("\n)");
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QString out = QStringLiteral("{\n");
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out += QLatin1String("    ") + quotedIfNeeded(it.key()) + QLatin1String(" = ") +
                   indented(describeNested(it.value())) + QLatin1String(";\n");
        return out + QLatin1Char('}');
    }
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"));
    case QMetaType::QByteArray:
        // The bytes 0x01 and 0xAB show as "<01 ab>".
        return QLatin1Char('<') + QString::fromLatin1(value.toByteArray().toHex(' ')) + QLatin1Char('>');
    default:
        return value.toString();
    }
}

QString OSKFormat(QAnyStringView formatView, const QList<OSKFormatArgument> &arguments)
{
    const QString format = formatView.toString();
    QString out;
    out.reserve(format.size() + 32);
    qsizetype next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        // "%%" prints one "%" and takes no argument.
        if (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i += 2;
            continue;
        }
        Conversion conversion;
        // An unknown conversion, or one with no argument left, is copied into the output as it
        // stands, and the argument count does not advance. With no arguments, "%d" stays "%d".
        if (!parseConversion(format, i, conversion) || next >= arguments.size()) {
            const qsizetype end = conversion.end > i ? conversion.end : i + 1;
            out += format.mid(i, end - i);
            i = end;
            continue;
        }
        out += convert(conversion, arguments.at(next++));
        i = conversion.end;
    }
    return out;
}
