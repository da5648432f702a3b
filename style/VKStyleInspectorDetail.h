// What the files that implement the style inspector's settings panes share: the tags of menu items
// and of groups of controls, and small helpers to show them; not for use outside them.
#pragma once

#include "platform/TagEnablingAdditions.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <initializer_list>
#include <utility>

namespace VKStyleInspectorDetail {

inline constexpr int kTagRole = Qt::UserRole;

// Groups of pane controls shown and hidden together, by tag.
inline constexpr int kZigZagGroupTag = 145;
inline constexpr int kDecoratorOnlyGroupTag = 146;
inline constexpr int kPatternOnlyGroupTag = 147;
inline constexpr int kArrowGroupTag = 148;
inline constexpr int kFillShadowGroupTag = 149; // enabled and disabled, never hidden
inline constexpr int kRoughGroupTag = 150;

inline void showGroups(QWidget *pane, std::initializer_list<std::pair<int, bool>> groups)
{
    for (const auto &[tag, shown] : groups)
        TagEnablingAdditions::setSubviewsWithTag(pane, tag, !shown);
}

inline void selectTag(QComboBox *menu, int tag)
{
    const int index = menu->findData(tag, kTagRole);
    menu->setCurrentIndex(index);
}

inline int tagOf(QComboBox *menu, int index)
{
    return menu->itemData(index, kTagRole).toInt();
}

inline void showImage(QLabel *label, const QImage &image)
{
    if (image.isNull()) {
        label->clear();
        return;
    }
    label->setPixmap(QPixmap::fromImage(
        image.scaled(label->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace VKStyleInspectorDetail
