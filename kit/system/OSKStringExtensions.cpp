#include "system/OSKStringExtensions.h"

#include "system/OSKRealHomeDirectory.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QSysInfo>
#include <QtEndian>

namespace {

bool containsWith(const QString &receiver, const QString &other, Qt::CaseSensitivity sensitivity)
{
    return !other.isEmpty() && receiver.contains(other, sensitivity);
}

bool isUtf16(QStringConverter::Encoding encoding)
{
    return encoding == QStringConverter::Utf16 || encoding == QStringConverter::Utf16LE ||
           encoding == QStringConverter::Utf16BE;
}

bool isUtf32(QStringConverter::Encoding encoding)
{
    return encoding == QStringConverter::Utf32 || encoding == QStringConverter::Utf32LE ||
           encoding == QStringConverter::Utf32BE;
}

// Qt's UTF-32 decoder folds out-of-range values into surrogate pairs, some of them well-formed, so the
// code units are checked on the raw bytes, in the byte order the decoder itself would choose: the
// encoding's own, else the byte-order mark's, else the host's.
bool utf32UnitsAreValid(const QByteArray &data, QStringConverter::Encoding encoding)
{
    if (data.size() % 4 != 0)
        return false;
    bool bigEndian = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    if (encoding == QStringConverter::Utf32BE)
        bigEndian = true;
    else if (encoding == QStringConverter::Utf32LE)
        bigEndian = false;
    else if (data.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        bigEndian = true;
    else if (data.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)))
        bigEndian = false;

    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (qsizetype at = 0; at < data.size(); at += 4) {
        const quint32 unit =
            bigEndian ? qFromBigEndian<quint32>(bytes + at) : qFromLittleEndian<quint32>(bytes + at);
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
            return false;
    }
    return true;
}

} // namespace

QString OSKStringExtensions::expandTildeInPath(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    const QString home = RealHomeDirectory();
    if (home.isEmpty())
        return path;
    return home + u'/' + path.mid(1);
}

QString OSKStringExtensions::randomStringWithLength(int length)
{
    QString result;
    if (length < 1)
        return result;
    result.reserve(length);
    QRandomGenerator *generator = QRandomGenerator::global();
    for (int i = 0; i < length; ++i)
        result.append(QChar(char16_t(u'a' + generator->bounded(25))));
    return result;
}

bool OSKStringExtensions::contains(const QString &receiver, const QString &other)
{
    return containsWith(receiver, other, Qt::CaseSensitive);
}

bool OSKStringExtensions::containsInsensitive(const QString &receiver, const QString &other)
{
    return containsWith(receiver, other, Qt::CaseInsensitive);
}

QString OSKStringExtensions::resolveAlias(const QString &path)
{
    return path;
}

QString OSKStringExtensions::resolveContainedAliases(const QString &path)
{
    // Every leading part of the path resolves to itself, so walking the components changes nothing.
    return resolveAlias(path);
}

std::optional<QString> OSKStringExtensions::stringWithData(const QByteArray &data,
                                                           QStringConverter::Encoding encoding)
{
    if (isUtf32(encoding) && !utf32UnitsAreValid(data, encoding))
        return std::nullopt;
    // Odd lengths are a truncated code unit, which Qt's UTF-16 decoder replaces without flagging.
    if (isUtf16(encoding) && data.size() % 2 != 0)
        return std::nullopt;

    // Stateless, so that a sequence cut short at the end counts as an error instead of waiting for
    // more bytes.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString result = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    // Qt's UTF-16 decoder copies unpaired surrogates through without flagging them.
    if (isUtf16(encoding) && !result.isValidUtf16())
        return std::nullopt;
    if (result.isNull())
        result = QLatin1String("");
    return result;
}
