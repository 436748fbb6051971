#include "core/format_float.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace core {

namespace {

// Splits the picture at ";" outside quotes.
QStringList splitSections(const QString& format) {
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

struct Picture {
    int integerPlaces = 0;  // "0" and "#" before the point
    int minInteger = 0;     // from the first "0" before the point on
    int maxDecimals = 0;    // "0" and "#" after the point
    int minDecimals = 0;    // up to the last "0" after the point
    bool thousands = false;
    bool hasPoint = false;
};

Picture analyse(const QString& section) {
    Picture p;
    QChar quote;
    int firstZero = -1;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'.' && !p.hasPoint) {
            p.hasPoint = true;
        } else if (c == u',' && !p.hasPoint) {
            p.thousands = true;
        } else if (c == u'0' || c == u'#') {
            if (p.hasPoint) {
                ++p.maxDecimals;
                if (c == u'0')
                    p.minDecimals = p.maxDecimals;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = p.integerPlaces;
                ++p.integerPlaces;
            }
        }
    }
    p.minInteger = firstZero < 0 ? 0 : p.integerPlaces - firstZero;
    return p;
}

// The magnitude in fixed notation with `decimals` places, halves rounded away from zero on the
// shortest decimal form of the value (so 2.675 shows as 2.68, as typed).
void digitsOf(double magnitude, int decimals, std::string& integerDigits, std::string& fraction) {
    char shortest[512];  // the longest fixed form of a double is under 400 characters
    const auto result =
        std::to_chars(shortest, shortest + sizeof shortest, magnitude, std::chars_format::fixed);
    std::string text(shortest, result.ec == std::errc() ? result.ptr : shortest);
    const auto point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : text.substr(point + 1);
    bool carry = false;
    if (static_cast<int>(frac.size()) > decimals) {
        carry = frac[static_cast<std::size_t>(decimals)] >= '5';
        frac.resize(static_cast<std::size_t>(decimals));
    }
    frac.append(static_cast<std::size_t>(decimals) - frac.size(), '0');
    std::string all = whole + frac;
    for (auto i = all.size(); carry && i-- > 0;) {
        if (all[i] == '9') {
            all[i] = '0';
        } else {
            ++all[i];
            carry = false;
        }
    }
    if (carry)
        all.insert(all.begin(), '1');
    integerDigits = all.substr(0, all.size() - static_cast<std::size_t>(decimals));
    fraction = all.substr(all.size() - static_cast<std::size_t>(decimals));
    const auto firstNonZero = integerDigits.find_first_not_of('0');
    integerDigits = firstNonZero == std::string::npos ? std::string() : integerDigits.substr(firstNonZero);
}

bool allZero(const std::string& a, const std::string& b) {
    return a.find_first_not_of('0') == std::string::npos && b.find_first_not_of('0') == std::string::npos;
}

QString render(const QString& section, const Picture& p, const std::string& integerDigits,
               std::string fraction) {
    while (static_cast<int>(fraction.size()) > p.minDecimals && !fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string digits = integerDigits;
    if (static_cast<int>(digits.size()) < p.minInteger) {
        digits.insert(0, static_cast<std::size_t>(p.minInteger) - digits.size(), '0');
    }
    const int digitCount = static_cast<int>(digits.size());
    // The digit that integer place k shows: places are filled from the right; the first place also
    // takes every digit the picture has no place for.
    auto emitDigits = [&](QString& out, int firstIndex, int lastIndex) {
        for (int i = std::max(firstIndex, 0); i <= lastIndex; ++i) {
            out += QChar::fromLatin1(digits[static_cast<std::size_t>(i)]);
            const int remaining = digitCount - 1 - i;
            if (p.thousands && remaining > 0 && remaining % 3 == 0)
                out += u',';
        }
    };
    // Integer places are filled from the right; the first place also takes every digit the
    // picture has no place for.
    auto emitInteger = [&](QString& out, int place) {
        const int lastIndex = digitCount - p.integerPlaces + place;
        emitDigits(out, place == 0 ? 0 : lastIndex, lastIndex);
    };

    QString out;
    QChar quote;
    bool afterPoint = false;
    int integerPlace = 0;
    int decimalPlace = 0;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else {
                out += c;
            }
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            if (p.integerPlaces == 0)
                emitDigits(out, 0, digitCount - 1);  // a picture such as ".00"
            if (!fraction.empty())
                out += u'.';
        } else if (c == u',' && !afterPoint) {
            // only switches separators on
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                if (decimalPlace < static_cast<int>(fraction.size())) {
                    out += QChar::fromLatin1(fraction[static_cast<std::size_t>(decimalPlace)]);
                }
                ++decimalPlace;
            } else {
                emitInteger(out, integerPlace++);
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

QString FormatFloat(const QString& format, double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

    const QStringList sections = splitSections(format);
    const bool negative = value < 0;
    QString section = sections.value(0);
    if (negative && sections.size() > 1 && !sections[1].isEmpty())
        section = sections[1];

    Picture p = analyse(section);
    std::string integerDigits;
    std::string fraction;
    digitsOf(std::fabs(value), p.maxDecimals, integerDigits, fraction);

    const bool zero = allZero(integerDigits, fraction);
    if (zero && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
        p = analyse(section);
        digitsOf(0.0, p.maxDecimals, integerDigits, fraction);
    } else if (zero && negative) {
        // -0.001 shown with "0.00" is 0.00, not -0.00, and takes the positive section.
        section = sections.value(0);
        p = analyse(section);
        digitsOf(0.0, p.maxDecimals, integerDigits, fraction);
    }
    QString text = render(section, p, integerDigits, fraction);
    const bool ownNegativeSection = sections.size() > 1 && !sections[1].isEmpty();
    if (negative && !zero && !ownNegativeSection)
        text.prepend(u'-');
    return text;
}

}  // namespace core
