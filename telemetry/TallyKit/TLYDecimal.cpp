/*
 * Holds a number as a digit string, a power of ten and a sign, so decimal text round-trips without
 * binary rounding. fromString parses the text and normalise trims it; compare, stringValue,
 * doubleValue and jsonValue all rely on that trimmed form. For example, zero is always the single
 * digit "0" with exponent 0, and a whole number never has a negative exponent.
 */
#include "TLYDecimal.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

std::optional<TLYDecimal> TLYDecimal::fromString(std::string_view text)
{
    if (text == "NaN")
        return notANumber();
    TLYDecimal result;
    std::size_t i = 0;
    // Only one leading sign is taken; a second sign is not a digit or a point, so it ends the loop
    // and the input is rejected further down.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        result.m_negative = text[i++] == '-';
    std::string digits;
    int fraction = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    // Digits are collected without the point, and `fraction` counts those after it. For "9.99" the
    // loop gives digits "999" and fraction 2; a second point ends the loop like any other
    // character.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            sawDigit = true;
            if (sawPoint)
                ++fraction;
        } else if (c == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    // This rejects "", "-", "." and "e5". A lone point with digits on one side, such as ".5" or
    // "5.", is accepted.
    if (!sawDigit)
        return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negativeExponent = text[i++] == '-';
        if (i == text.size())
            return std::nullopt;
        for (; i < text.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return std::nullopt;
            // The exponent is capped at 100000 as it is read, so a long run of exponent digits
            // cannot overflow `long`.
            exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;
    result.m_digits = digits;
    // "9.99" ends as 999 × 10^-2, and "1.5e3" as 15 × 10^2.
    result.m_exponent = static_cast<int>(exponent) - fraction;
    result.normalise();
    return result;
}

TLYDecimal TLYDecimal::notANumber()
{
    TLYDecimal result;
    result.m_notANumber = true;
    return result;
}

TLYDecimal TLYDecimal::maximumDecimalNumber()
{
    TLYDecimal result;
    result.m_digits = "340282366920938463463374607431768211455";
    result.m_exponent = 127;
    return result;
}

void TLYDecimal::normalise()
{
    const std::size_t first = m_digits.find_first_not_of('0');
    // An all-zero string becomes plain zero. The sign is cleared so that -0 and 0 have the same
    // form.
    if (first == std::string::npos) {
        m_digits.assign(1, '0');
        m_exponent = 0;
        m_negative = false;
        return;
    }
    m_digits.erase(0, first);
    // Trailing zeros move into the exponent, so 1200 becomes 12 × 10^2. The size check keeps at
    // least one digit.
    while (m_digits.size() > 1 && m_digits.back() == '0') {
        m_digits.pop_back();
        ++m_exponent;
    }
}

TLYDecimal TLYDecimal::multipliedByPowerOf10(int power) const
{
    TLYDecimal result = *this;
    // Zero stays at exponent 0 so it keeps its single form.
    if (!m_notANumber && m_digits != "0")
        result.m_exponent += power;
    return result;
}

int TLYDecimal::compare(const TLYDecimal &other) const
{
    if (m_notANumber || other.m_notANumber)
        return m_notANumber == other.m_notANumber ? 0 : (m_notANumber ? -1 : 1);
    const bool zero = m_digits == "0";
    const bool otherZero = other.m_digits == "0";
    if (zero && otherZero)
        return 0;
    const int sign = zero ? 0 : (m_negative ? -1 : 1);
    const int otherSign = otherZero ? 0 : (other.m_negative ? -1 : 1);
    if (sign != otherSign)
        return sign < otherSign ? -1 : 1;
    // Same sign, both non-zero: compare magnitudes.
    const long magnitude = static_cast<long>(m_digits.size()) + m_exponent;
    const long otherMagnitude = static_cast<long>(other.m_digits.size()) + other.m_exponent;
    int result = 0;
    // digits.size() + exponent is the count of digits before the point: 1200 (12e2) gives 4 and
    // 9.99 (999e-2) gives 1. A larger count means a larger magnitude.
    if (magnitude != otherMagnitude) {
        result = magnitude < otherMagnitude ? -1 : 1;
    } else {
        // With equal counts, the shorter digit string is padded with zeros and the two are
        // compared as text. "12" against "125" at the same count becomes "120" < "125". For
        // negatives the result is flipped on the return line.
        const std::size_t length = std::max(m_digits.size(), other.m_digits.size());
        std::string a = m_digits, b = other.m_digits;
        a.resize(length, '0');
        b.resize(length, '0');
        result = a < b ? -1 : (a > b ? 1 : 0);
    }
    return sign < 0 ? -result : result;
}

double TLYDecimal::doubleValue() const
{
    if (m_notANumber)
        return std::numeric_limits<double>::quiet_NaN();
    // strtod receives scientific text such as "-999e-2", so the conversion rounds once.
    const std::string text = (m_negative ? "-" : "") + m_digits + "e" + std::to_string(m_exponent);
    return std::strtod(text.c_str(), nullptr);
}

std::string TLYDecimal::stringValue() const
{
    if (m_notANumber)
        return "NaN";
    std::string text;
    if (m_exponent >= 0) {
        text = m_digits == "0" ? m_digits : m_digits + std::string(m_exponent, '0');
    } else {
        const std::size_t fraction = static_cast<std::size_t>(-m_exponent);
        std::string digits = m_digits;
        // If the fraction is as long as the digits or longer, zeros are prepended to leave one
        // digit before the point. "5" with exponent -1 becomes "05", which gives "0.5".
        if (digits.size() <= fraction)
            digits.insert(0, fraction - digits.size() + 1, '0');
        text = digits.substr(0, digits.size() - fraction) + "."
               + digits.substr(digits.size() - fraction);
    }
    return (m_negative ? "-" : "") + text;
}

nlohmann::ordered_json TLYDecimal::jsonValue() const
{
    if (m_notANumber)
        return nullptr;
    // At most 18 digits always fit in a signed 64-bit integer. A negative exponent never appears
    // on a whole number here, because normalise strips trailing zeros.
    if (m_exponent >= 0 && m_digits.size() + static_cast<std::size_t>(m_exponent) <= 18) {
        const std::int64_t magnitude = std::stoll(m_digits + std::string(m_exponent, '0'));
        return m_negative ? -magnitude : magnitude;
    }
    return doubleValue();
}
