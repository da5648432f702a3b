#pragma once

#include <QString>
#include <QUuid>

#include <memory>

// Fresh identifiers for styles, imported elements and generated objects.
class VRUniqueID
{
public:
    // A new UUID, upper-case, without braces.
    static QString uniqueKey();
};

// A key kept for its text, in less room: text in the form VRUniqueID::uniqueKey() makes (what
// nearly every key is) is kept as its 16 bytes and spelt out again when asked, any other text
// (keys of other makers, lower-case UUIDs) as it is. text() always gives back what was set.
class VRCompactKey
{
public:
    VRCompactKey() = default;
    explicit VRCompactKey(const QString &text) { setText(text); }
    VRCompactKey(const VRCompactKey &other) { *this = other; }
    VRCompactKey &operator=(const VRCompactKey &other);
    VRCompactKey(VRCompactKey &&) noexcept = default;
    VRCompactKey &operator=(VRCompactKey &&) noexcept = default;
    // A new UUID's key.
    static VRCompactKey fresh();

    QString text() const;
    void setText(const QString &text);

private:
    QUuid m_uuid;
    // Any other text; none when the key is m_uuid's text (or empty).
    std::unique_ptr<QString> m_text;
};
