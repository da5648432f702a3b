#pragma once

#include "framework/base/VRTypes.h"
#include "framework/base/VRUniqueID.h"
#include "framework/styles/VRRastGroup.h"
#include "framework/styles/VRShadow.h"
#include "framework/styles/VRStyleCoding.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

class VRDrawableObject;
class VRFill;
class VRStroke;
class VRRenderersReadAlike;
struct VRPreparedStyle;

// A shareable set of renderers plus text attributes, with a name, a lock and a registry identity
// (uniqueKey, kept in files). The style is the root group of its renderer tree. Drawables are
// its clients: they are told to repaint after every change, and the undo manager of their
// drawing records the change.
class VRStyle : public VRRastGroup
{
    VR_CLASS(VRStyle)

public:
    VRStyle();
    // A style under the given key; a new key when it is empty.
    explicit VRStyle(const QString &uniqueKey);
    ~VRStyle() override;

    static VRStyleRef create();
    static QString UIName() { return QStringLiteral("Style"); }
    QString uiName() const override { return UIName(); }

    QString name() const { return m_name; }
    void setName(const QString &name);
    // A locked style refuses setName, setStyleSharable and removeTextAttributes.
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);
    bool isStyleSharable() const { return m_sharable; }
    void setStyleSharable(bool sharable);
    QString uniqueKey() const { return m_uniqueKey.text(); }
    bool isStyleRegistered() const { return m_registered; }
    int lastSelectedRowInInspector() const { return m_lastSelectedRow; }
    void setLastSelectedRowInInspector(int row) { m_lastSelectedRow = row; }

    // Clients: the drawables using this style.
    int countOfClients() const
    {
        return (m_firstClient ? 1 : 0) + (m_otherClients ? int(m_otherClients->size()) : 0);
    }
    QList<VRDrawableObject *> clients() const;
    void addClient(VRDrawableObject *client);
    void removeClient(VRDrawableObject *client);

    // Brackets multi-step edits into one repaint and one notification; nests.
    void notifyClientsBeforeChange();
    void notifyClientsAfterChange();

    // Text attributes: keys "font" (QFont), "colour" (QColor), "underline" (bool).
    bool hasTextAttributes() const { return !m_textAttributes.isEmpty(); }
    QVariantMap textAttributes() const { return m_textAttributes; }
    void setTextAttributes(const QVariantMap &attributes);
    void removeTextAttributes();

    double maxStrokeWidth() const;

    // Swatches: type −1 by content (rectangle when it fills, line otherwise), 0 rectangle, 1 line.
    QImage styleSwatchWithSize(const QSizeF &size, int type) const;
    QImage standardStyleSwatch() const;

    // Deep copy: unregistered, unlocked, new key, same name.
    VRStyleRef copy() const;

    // Conveniences over the renderers.
    VRStroke *stroke() const; // the last stroke (kind-of; may be an arrow stroke), may be null
    bool hasStroke() const;   // reads the renderers as they are, shared or not
    bool hasFill() const;     // the same
    QColor strokeColour() const;
    void setStrokeColour(const QColor &colour); // every stroke; adds one when there is none
    double strokeWidth() const;
    void setStrokeWidth(double width); // every stroke
    VRFill *fill() const;              // the last fill, may be null
    QColor fillColour() const;
    void setFillColour(const QColor &colour); // the last fill; adds one when there is none

    void render(QPainter &painter, const VRRenderContext &context) const override;

    // Native record: {"key", "name", "locked", "sharable", "textAttributes", "renderers"}.
    QJsonObject toJson(QJsonObject &images) const;
    // `decoded` shares decoded pictures and their budget with other records of the same file.
    static VRResult<VRStyleRef> fromJson(const QJsonObject &record, const QJsonObject &images,
                                         const QString &jsonPath = QStringLiteral("style"),
                                         VRStyleCoding::DecodedImagesRef decoded = nullptr);
    static VRStyleRef fromJson(const QJsonObject &record, VRStyleCoding &coding);
    // Tells, on a thread parsing a large document ahead of its reader, whether a style record is
    // plain (fills and strokes of flat colours, connector styles, no text attributes) and which
    // styles' renderers are written alike: `renderersText` is the text of the record's
    // "renderers" as the file has it (empty when not known). It makes nothing the document
    // keeps: the parsing threads' memory is all given back once the document is read, which a
    // style made there and kept among their short-lived parse trees would prevent.
    static VRPreparedStyle prepare(const QJsonObject &record, QByteArrayView renderersText,
                                   VRRenderersReadAlike &alike);
    // The style of a record prepared plain, read apart from its file's tables on the calling
    // thread, sharing the renderers of the style made before it from renderers written alike
    // (kept in `lists`, which the caller keeps for the styles of one file). Null for anything
    // else: the record is then read with its file (fromJson()), which also tells what is wrong
    // with it.
    static VRStyleRef fromPrepared(const QJsonObject &record, const VRPreparedStyle &prepared,
                                   std::vector<VRStyleCoding::SharedRenderers> &lists);
    bool isEqual(const VRStyle &other) const;
    // A style put on the pasteboard with copyToPasteboard(); null when there is none.
    static VRStyleRef styleFromPasteboard(const QMimeData *mimeData);

    // The undo manager of the clients' drawing records style changes (none when detached).
    void registerUndoForChange(const void *target, const char *selector,
                               std::function<void()> inverse);

    static QString styleNameForFont(const QFont &font);
    static VRShadow defaultShadow();
    static VRStyleRef styleWithFillColour(const QColor &fill, const QColor &strokeColour,
                                          double strokeWidth);

protected:
    VRRendererRef makeCopy() const override;
    void writeProperties(VRJsonWriter &record, QJsonObject &images) const override;
    void readProperties(const QJsonObject &record, VRStyleCoding &coding) override;

private:
    friend class VRStyleRegistry;
    void setNameValue(const QString &name);
    void setSharableValue(bool sharable);
    void setTextAttributesValue(const QVariantMap &attributes);
    void setRegistered(bool registered) { m_registered = registered; }
    void setUniqueKey(const QString &key) { m_uniqueKey.setText(key); }
    void postNotification(const QString &name);

    QString m_name;
    // A large document holds a style for nearly every object: its key costs no text of its own.
    VRCompactKey m_uniqueKey;
    QVariantMap m_textAttributes;
    // The drawables using the style, in the order they took it. Most styles have one (each
    // object of a large document its own), kept without a list of its own.
    VRDrawableObject *m_firstClient = nullptr;
    std::unique_ptr<QList<VRDrawableObject *>> m_otherClients;
    int m_changeDepth = 0;
    int m_lastSelectedRow = 0;
    bool m_locked = false;
    bool m_sharable = false;
    bool m_registered = false;
};

// What a thread parsing a large document learned of a style record (VRStyle::prepare).
struct VRPreparedStyle {
    bool plain = false; // VRStyle::fromPrepared() reads it
    // Styles whose renderers are written alike have the same number (-1: none known).
    qsizetype renderersAlike = -1;
};

// Numbers the renderer lists of the styles of one file by the text of their records in the file
// (equal texts are equal lists, and get the same number). Any thread.
class VRRenderersReadAlike
{
public:
    qsizetype numberOf(QByteArrayView text)
    {
        std::lock_guard lock(m_mutex);
        const auto known = m_numbers.constFind(QByteArray::fromRawData(text.data(), text.size()));
        if (known != m_numbers.cend())
            return known.value();
        // A copy: the file's text may be given back while the document is read.
        const qsizetype number = m_numbers.size();
        m_numbers.insert(text.toByteArray(), number);
        return number;
    }
    // Frees the texts, once no more numbers are asked for.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_numbers = {};
    }

private:
    std::mutex m_mutex;
    QHash<QByteArray, qsizetype> m_numbers;
};
