#include "framework/base/VRUniqueID.h"

namespace {

// Whether the text is a UUID as uniqueKey() writes it: 36 characters, upper-case hexadecimal
// digits with hyphens after the 8th, 12th, 16th and 20th digit. Only such text is kept as bytes:
// spelt out again, it is the same text.
bool isCanonical(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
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
    return m_uuid.toString(QUuid::WithoutBraces).toUpper();
}

void VRCompactKey::setText(const QString &text)
{
    // The null UUID is kept as text: as bytes it would read as no key.
    if (isCanonical(text)) {
        m_uuid = QUuid::fromString(text);
        if (!m_uuid.isNull()) {
            m_text.reset();
            return;
        }
    }
    m_uuid = QUuid();
    m_text = text.isEmpty() ? nullptr : std::make_unique<QString>(text);
}
