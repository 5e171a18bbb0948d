/*
 * Walks UTF-16 text one code point at a time and escapes each one. It stops before a piece would
 * pass the limit, then appends a mark that gives the input's length in UTF-16 units.
 */
#include "system/OSKPeerText.h"

namespace {

QString escaped(char32_t character)
{
    switch (character) {
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    case U'\t':
        return QStringLiteral("\\t");
    case U'\\':
        return QStringLiteral("\\\\");
    default:
        break;
    }
    // C0, DEL, C1, and the two separators that some readers take for line ends.
    if (character < 0x20 || (character >= 0x7f && character < 0xa0) || character == 0x2028 ||
        character == 0x2029)
        return QStringLiteral("\\u%1").arg(uint(character), 4, 16, QLatin1Char('0'));
    return QString::fromUcs4(&character, 1);
}

} // namespace

QString OSKPeerText(const QString &text, qsizetype limit)
{
    QString result;
    // The extra room is for the cut mark.
    result.reserve(qMin(text.size(), limit) + 32);
    qsizetype index = 0;
    while (index < text.size()) {
        char32_t character = text.at(index).unicode();
        qsizetype width = 1;
        // A pair is decoded whole, so neither an escape nor the cut splits it.
        if (text.at(index).isHighSurrogate() && index + 1 < text.size() &&
            text.at(index + 1).isLowSurrogate()) {
            character = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
            width = 2;
        } else if (text.at(index).isSurrogate()) {
            character = 0xfffd; // a lone half would make the line invalid UTF-8
        }
        const QString piece = escaped(character);
        // The limit counts output, escapes included, and a piece is never split: with 199 used, a
        // "\n" piece stops the walk at 199.
        if (result.size() + piece.size() > limit)
            break;
        result += piece;
        index += width;
    }
    // text.size() counts UTF-16 units of the input, not the characters kept.
    if (index < text.size())
        result += QStringLiteral("...[coupe, %1 caracteres]").arg(text.size());
    return result;
}
