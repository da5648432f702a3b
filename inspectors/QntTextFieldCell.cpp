/*
 * Builds the dark toolbar's text field: the constructor sets a gray placeholder and a style sheet
 * that dims text and border when disabled, and numberField wraps it as a named, fixed-width,
 * right-aligned field.
 */
#include "inspectors/QntTextFieldCell.h"

#include <QPalette>

QntTextFieldCell::QntTextFieldCell(QWidget *parent)
    : QLineEdit(parent)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::PlaceholderText, Qt::gray);
    setPalette(palette);
    setStyleSheet(
        QStringLiteral("QLineEdit { color: white; background: rgba(57, 57, 57, 242); border: 1px "
                       "solid rgb(191, 194, 201); border-radius: 3px; padding: 0 2px; "
                       "selection-background-color: darkgray; selection-color: white; }"
                       "QLineEdit:disabled { color: rgba(255, 255, 255, 51); border-color: "
                       "rgba(191, 194, 201, 51); }"));
}

QntTextFieldCell *QntTextFieldCell::numberField(QWidget *parent, const QString &name, int width)
{
    // The new field belongs to parent; with a null parent the caller owns it.
    auto *field = new QntTextFieldCell(parent);
    field->setObjectName(name);
    field->setFixedWidth(width);
    field->setAlignment(Qt::AlignRight);
    return field;
}
