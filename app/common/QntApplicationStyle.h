#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <QSet>

#include <functional>
#include <future>
#include <memory>
#include <optional>

// The application's style: the style Qt chose (or the user, with -style) over which its standard
// icons made of Qt's own pictures are read as the PNG pictures they are. Qt's style reads them
// letting Qt find out their format, which loads every image-format plugin installed (a dozen
// libraries) to ask each about the picture: the first menu bar, at launch, would do so.
// The desktop icon theme's icons come first; whether the theme has them is found out on a
// thread the launch has anyway (see takeThemeProbe()), as reading the theme's index takes the
// first question 10-20 ms.
class QntApplicationStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // Over a style made by QStyleFactory by its name.
    explicit QntApplicationStyle(const QString &key);

    // Puts one over the application's style; nothing when the style is not one it knows.
    static void install();
    // Finding out which of its icons the desktop's icon theme has, for a thread of the caller's
    // to run before the style's first icon is asked for (which waits for it); a style that
    // finds it not taken then does it itself. Empty when there is nothing to find out.
    static std::function<void()> takeThemeProbe();

    QIcon standardIcon(StandardPixmap kind, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    QPixmap standardPixmap(StandardPixmap kind, const QStyleOption *option = nullptr,
                           const QWidget *widget = nullptr) const override;

private:
    // The theme's answers, found out beside the launch.
    struct ThemeIcons {
        QString themeName;
        QSet<QString> present;
    };

    void prepareThemeProbe();
    // Takes the probe's answers once it is done; until then nothing here asks the theme.
    void finishThemeProbe() const;
    bool themeHasIcon(const QString &name) const;

    mutable QHash<int, QIcon> m_icons;
    // Made at install; given to a thread by takeThemeProbe(), else run at the first icon.
    mutable std::shared_ptr<std::packaged_task<ThemeIcons()>> m_themeProbeTask;
    mutable std::future<ThemeIcons> m_themeProbe;
    mutable std::optional<ThemeIcons> m_themeIcons;
};
