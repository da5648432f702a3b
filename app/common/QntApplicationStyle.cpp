#include "app/common/QntApplicationStyle.h"

#include "platform/ImageResources.h"

#include <QApplication>
#include <QStyleFactory>

namespace {

struct StandardPictures {
    QStyle::StandardPixmap kind;
    // The desktop theme's icon, which the style takes first when there is one.
    const char *themeName;
    const char *picture;
    const char *rightToLeftPicture;
    const char *openPicture;
    std::initializer_list<QSize> sizes;
};

// Qt's own pictures for the standard icons they stand for, as its common style adds them.
const StandardPictures kPictures[] = {
    {QStyle::SP_DirIcon,
     "folder",
     "dirclosed",
     nullptr,
     "diropen",
     {{16, 16}, {32, 32}, {128, 128}}},
    {QStyle::SP_FileDialogDetailedView,
     "view-list-details",
     "viewdetailed",
     nullptr,
     nullptr,
     {{16, 16}, {32, 32}, {128, 128}}},
    {QStyle::SP_FileDialogListView,
     "view-list-text",
     "viewlist",
     nullptr,
     nullptr,
     {{16, 16}, {32, 32}, {128, 128}}},
    {QStyle::SP_BrowserReload, "view-refresh", "refresh", nullptr, nullptr, {{24, 24}, {32, 32}}},
    {QStyle::SP_ToolBarHorizontalExtensionButton,
     nullptr,
     "toolbar-ext-h",
     "toolbar-ext-h-rtl",
     nullptr,
     {{8, 5}, {16, 10}, {32, 20}}},
    {QStyle::SP_ToolBarVerticalExtensionButton,
     nullptr,
     "toolbar-ext-v",
     nullptr,
     nullptr,
     {{5, 8}, {10, 16}, {20, 32}}},
};

QList<ImageResources::SizedPicture> pictures(const char *name, std::initializer_list<QSize> sizes)
{
    QList<ImageResources::SizedPicture> pictures;
    if (!name)
        return pictures;
    // Each file is named by its width.
    for (const QSize &size : sizes)
        pictures.append({QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                             .arg(QLatin1String(name))
                             .arg(size.width()),
                         size});
    return pictures;
}

} // namespace

QntApplicationStyle::QntApplicationStyle(const QString &key)
    : QProxyStyle(key)
{
}

void QntApplicationStyle::install()
{
    // Fusion's standard icons are the common style's pictures; other styles draw their own.
    const QString key = QApplication::style() ? QApplication::style()->name() : QString();
    if (key.compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return;
    auto *style = new QntApplicationStyle(key);
    QApplication::setStyle(style);
    style->prepareThemeProbe();
}

void QntApplicationStyle::prepareThemeProbe()
{
    // The theme's name comes from the desktop's settings, read here on the GUI thread; the
    // probe only searches the theme's folders.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty())
        return;
    m_themeProbeTask = std::make_shared<std::packaged_task<ThemeIcons()>>([theme] {
        ThemeIcons icons{theme, {}};
        for (const StandardPictures &entry : kPictures)
            if (entry.themeName && QIcon::hasThemeIcon(QLatin1String(entry.themeName)))
                icons.present.insert(QLatin1String(entry.themeName));
        return icons;
    });
    m_themeProbe = m_themeProbeTask->get_future();
}

std::function<void()> QntApplicationStyle::takeThemeProbe()
{
    auto *style = qobject_cast<QntApplicationStyle *>(QApplication::style());
    if (!style || !style->m_themeProbeTask)
        return {};
    return [task = std::exchange(style->m_themeProbeTask, nullptr)] { (*task)(); };
}

void QntApplicationStyle::finishThemeProbe() const
{
    if (!m_themeProbe.valid())
        return;
    // Nobody took it: asked here.
    if (m_themeProbeTask)
        (*std::exchange(m_themeProbeTask, nullptr))();
    m_themeIcons = m_themeProbe.get();
}

bool QntApplicationStyle::themeHasIcon(const QString &name) const
{
    finishThemeProbe();
    const QString theme = QIcon::themeName();
    if (theme.isEmpty())
        return false;
    // The theme the probe asked, unless the desktop's theme changed since.
    if (m_themeIcons && m_themeIcons->themeName == theme)
        return m_themeIcons->present.contains(name);
    return QIcon::hasThemeIcon(name);
}

QIcon QntApplicationStyle::standardIcon(StandardPixmap kind, const QStyleOption *option,
                                        const QWidget *widget) const
{
    const bool rightToLeft =
        (option && option->direction == Qt::RightToLeft)
        || (!option && (widget ? widget->isRightToLeft() : QApplication::isRightToLeft()));
    // Qt's styles ask the theme for some of the icons they make.
    finishThemeProbe();
    for (const StandardPictures &entry : kPictures) {
        if (entry.kind != kind)
            continue;
        if (entry.themeName && themeHasIcon(QLatin1String(entry.themeName)))
            break;
        const bool mirrored = rightToLeft && entry.rightToLeftPicture;
        const int cacheKey = int(kind) * 2 + (mirrored ? 1 : 0);
        if (const auto known = m_icons.constFind(cacheKey); known != m_icons.cend())
            return *known;
        // Read as drawn: of a folder's pictures, a tree's rows read the smallest alone.
        const QIcon icon = ImageResources::iconFromFilesWhenUsed(
            pictures(mirrored ? entry.rightToLeftPicture : entry.picture, entry.sizes),
            pictures(entry.openPicture, entry.sizes));
        if (icon.isNull())
            break;
        m_icons.insert(cacheKey, icon);
        return icon;
    }
    return QProxyStyle::standardIcon(kind, option, widget);
}

QPixmap QntApplicationStyle::standardPixmap(StandardPixmap kind, const QStyleOption *option,
                                            const QWidget *widget) const
{
    finishThemeProbe();
    return QProxyStyle::standardPixmap(kind, option, widget);
}
