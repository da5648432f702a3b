#include "framework/base/VRUniqueID.h"

#include <array>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The byte offsets where the hyphens of a UUID's text stand.
bool isHyphenAt(qsizetype i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// Whether the text is a UUID as uniqueKey() writes it: 36 characters, upper-case hexadecimal
// digits with hyphens after the 8th, 12th, 16th and 20th digit. The 16 bytes go to `bytes`.
bool readCanonical(const QString &text, std::array<uchar, 16> &bytes)
{
    if (text.size() != 36)
        return false;
    int nibble = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isHyphenAt(i)) {
            if (c != u'-')
                return false;
            continue;
        }
        int value;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (c >= u'A' && c <= u'F')
            value = c - u'A' + 10;
        else
            return false;
        uchar &byte = bytes[size_t(nibble / 2)];
        byte = nibble % 2 == 0 ? uchar(value << 4) : uchar(byte | value);
        ++nibble;
    }
    return true;
}

// The UUID's bytes in the order its text spells them.
std::array<uchar, 16> bytesOf(const QUuid &uuid)
{
    std::array<uchar, 16> bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = uchar(uuid.data1 >> (24 - 8 * i));
    bytes[4] = uchar(uuid.data2 >> 8);
    bytes[5] = uchar(uuid.data2);
    bytes[6] = uchar(uuid.data3 >> 8);
    bytes[7] = uchar(uuid.data3);
    for (int i = 0; i < 8; ++i)
        bytes[size_t(8 + i)] = uuid.data4[i];
    return bytes;
}

} // namespace

QString VRUniqueID::uniqueKey()
{
    return VRCompactKey::fresh().text();
}

VRCompactKey VRCompactKey::fresh()
{
    VRCompactKey key;
    key.m_uuid = QUuid::createUuid();
    return key;
}

VRCompactKey &VRCompactKey::operator=(const VRCompactKey &other)
{
    if (this != &other) {
        m_uuid = other.m_uuid;
        m_text = other.m_text ? std::make_unique<QString>(*other.m_text) : nullptr;
    }
    return *this;
}

QString VRCompactKey::text() const
{
    if (m_text)
        return *m_text;
    if (m_uuid.isNull())
        return QString();
    const std::array<uchar, 16> bytes = bytesOf(m_uuid);
    QString text(36, Qt::Uninitialized);
    QChar *out = text.data();
    int nibble = 0;
    for (qsizetype i = 0; i < 36; ++i) {
        if (isHyphenAt(i)) {
            out[i] = u'-';
            continue;
        }
        const uchar byte = bytes[size_t(nibble / 2)];
        out[i] = QLatin1Char(kHexDigits[nibble % 2 == 0 ? byte >> 4 : byte & 0xF]);
        ++nibble;
    }
    return text;
}

void VRCompactKey::setText(const QString &text)
{
    std::array<uchar, 16> bytes{};
    // The null UUID is kept as text: as bytes it would read as no key.
    if (readCanonical(text, bytes)) {
        m_uuid = QUuid::fromRfc4122(
            QByteArrayView(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
        if (!m_uuid.isNull()) {
            m_text.reset();
            return;
        }
    }
    m_uuid = QUuid();
    m_text = text.isEmpty() ? nullptr : std::make_unique<QString>(text);
}
