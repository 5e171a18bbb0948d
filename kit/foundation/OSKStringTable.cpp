/*
 * Parses a localization table into a key-to-value hash. decode turns the bytes into text, using
 * the encoding that a byte-order mark names or UTF-8 otherwise. Parser then walks that text once
 * with a single position, reading per entry a key, an optional "= value" and a semicolon. Any
 * decoding or syntax error makes fromData give nothing, so a table is either whole or absent.
 */
#include "foundation/OSKStringTable.h"

#include <QFile>
#include <QStringDecoder>

namespace {

class Parser
{
public:
    explicit Parser(const QString &text)
        : _text(text)
    {}

    // Each round of the loop reads one entry. skipBlanksAndComments also returns false on an
    // unterminated comment, so the final check of _failed tells that case apart from a clean end
    // of text. A later entry with the same key replaces an earlier one.
    bool parse(QHash<QString, QString> &entries)
    {
        while (skipBlanksAndComments()) {
            std::optional<QString> key = token();
            if (!key || !skipBlanksAndComments())
                return false;
            QString value;
            // For example, "a" = "b"; maps a to b, while "a"; takes the branch below and maps a to
            // itself.
            if (peek() == QLatin1Char('=')) {
                ++_pos;
                if (!skipBlanksAndComments())
                    return false;
                std::optional<QString> parsed = token();
                if (!parsed || !skipBlanksAndComments())
                    return false;
                value = *parsed;
            } else {
                value = *key; // "key"; alone maps the key to itself
            }
            if (peek() != QLatin1Char(';'))
                return false;
            ++_pos;
            entries.insert(*key, value);
        }
        return !_failed;
    }

private:
    // A null QChar past the end lets callers compare without a bounds check, since it never equals
    // '=', ';' or '"'.
    QChar peek() const { return _pos < _text.size() ? _text.at(_pos) : QChar(); }

    // Skips white space and comments; false at the end of the text or on an unterminated comment.
    bool skipBlanksAndComments()
    {
        while (_pos < _text.size()) {
            const QChar c = _text.at(_pos);
            if (c.isSpace()) {
                ++_pos;
            } else if (_text.mid(_pos, 2) == QLatin1String("/*")) {
                const qsizetype end = _text.indexOf(QLatin1String("*/"), _pos + 2);
                if (end < 0) {
                    _failed = true;
                    return false;
                }
                _pos = end + 2;
            } else if (_text.mid(_pos, 2) == QLatin1String("//")) {
                const qsizetype end = _text.indexOf(QLatin1Char('\n'), _pos);
                _pos = end < 0 ? _text.size() : end + 1;
            } else {
                return true;
            }
        }
        return false;
    }

    // A bare token is a run of letters, digits and _$+/:.- characters, so key = value; reads key
    // and then value. An empty run means the next character cannot start a token, for example the
    // '=' in = "x";, and that fails.
    std::optional<QString> token()
    {
        if (peek() == QLatin1Char('"'))
            return quoted();
        QString bare;
        while (_pos < _text.size()) {
            const QChar c = _text.at(_pos);
            if (!(c.isLetterOrNumber() || QStringLiteral("_$+/:.-").contains(c)))
                break;
            bare += c;
            ++_pos;
        }
        if (bare.isEmpty()) {
            _failed = true;
            return std::nullopt;
        }
        return bare;
    }

    std::optional<QString> quoted()
    {
        ++_pos; // opening quote
        QString out;
        while (_pos < _text.size()) {
            const QChar c = _text.at(_pos++);
            if (c == QLatin1Char('"'))
                return out;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (_pos >= _text.size())
                break;
            const QChar e = _text.at(_pos++);
            switch (e.unicode()) {
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 'U':
            case 'u': {
                bool ok = false;
                const uint code = _text.mid(_pos, 4).toUInt(&ok, 16);
                if (!ok || _text.mid(_pos, 4).size() != 4) {
                    _failed = true;
                    return std::nullopt;
                }
                out += QChar(char16_t(code));
                _pos += 4;
                break;
            }
            default:
                out += e;
                break; // \" \\ and any other escaped character stand for themselves
            }
        }
        // Reached when the text ends inside the quotes or right after a backslash.
        _failed = true;
        return std::nullopt;
    }

    const QString &_text;
    qsizetype _pos = 0;
    bool _failed = false;
};

QString decode(const QByteArray &data, bool &ok)
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (auto detected = QStringConverter::encodingForData(data))
        encoding = *detected;
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(data);
    // Invalid byte sequences set the error, and the caller then rejects the whole table.
    ok = !decoder.hasError();
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

std::optional<OSKStringTable> OSKStringTable::fromData(const QByteArray &data)
{
    bool decoded = false;
    const QString text = decode(data, decoded);
    if (!decoded)
        return std::nullopt;
    OSKStringTable table;
    Parser parser(text);
    if (!parser.parse(table._entries))
        return std::nullopt;
    return table;
}

std::optional<OSKStringTable> OSKStringTable::fromFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives nothing, the same as malformed text.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromData(file.readAll());
}

std::optional<QString> OSKStringTable::value(const QString &key) const
{
    auto it = _entries.constFind(key);
    if (it == _entries.constEnd())
        return std::nullopt;
    return *it;
}
