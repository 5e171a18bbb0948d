// Feeds arbitrary bytes to the property-list reader, then writes whatever it accepted in both formats
// and reads that back: a binary round trip must give the same value, a text one the same value up to
// the whole seconds that text dates keep.

#include "foundation/OSKPropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using Format = OSKPropertyList::Format;

qint64 wholeSeconds(const QDateTime &date)
{
    const qint64 msecs = date.toMSecsSinceEpoch();
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

// QVariant's own comparison fails for NaN and knows nothing of the precision of text dates.
bool sameValue(const QVariant &left, const QVariant &right, Format format)
{
    if (left.metaType() != right.metaType())
        return false;
    switch (left.metaType().id()) {
    case QMetaType::Double: {
        const double a = left.toDouble();
        const double b = right.toDouble();
        return (std::isnan(a) && std::isnan(b)) || a == b;
    }
    case QMetaType::QDateTime:
        if (format == Format::Xml)
            return wholeSeconds(left.toDateTime()) == wholeSeconds(right.toDateTime());
        return left == right;
    case QMetaType::QVariantList: {
        const QVariantList a = left.toList();
        const QVariantList b = right.toList();
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!sameValue(a.at(i), b.at(i), format))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap a = left.toMap();
        const QVariantMap b = right.toMap();
        if (a.size() != b.size())
            return false;
        for (auto it = a.cbegin(), other = b.cbegin(); it != a.cend(); ++it, ++other)
            if (it.key() != other.key() || !sameValue(it.value(), other.value(), format))
                return false;
        return true;
    }
    default:
        return left == right;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QVariant> value = OSKPropertyList::fromData(input);
    if (!value)
        return 0;
    for (Format format : {Format::Xml, Format::Binary}) {
        const QByteArray encoded = OSKPropertyList::toData(*value, format);
        // Some decoded values cannot be written (text with a NUL, for one); that is a refusal, not a fault.
        if (encoded.isEmpty())
            continue;
        const std::optional<QVariant> again = OSKPropertyList::fromData(encoded);
        if (!again || !sameValue(*value, *again, format))
            std::abort();
    }
    return 0;
}
