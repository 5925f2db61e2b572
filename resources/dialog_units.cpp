/*
 * Lays out dialogs by scaling rectangles given in dialog units to pixels, with base units measured
 * from a font. ApplyDialogUnits comes first for a dialog; FitDropDownList and FitStaticTexts then
 * correct widgets already in pixels, as both compare their sizes with pixel measures.
 */
#include "resources/dialog_units.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace {

struct BaseUnits {
    int x;
    int y;
};

BaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    // Average width over the 52 letters, rounded to nearest.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // With an advance of 390, an average of 7.5, 390 / 26 is 15 and (15 + 1) / 2 gives 8.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int Scale(int units, int base, int divisor)
{
    // Rounded to nearest, as the platform's MulDiv does.
    return (units * base + divisor / 2) / divisor;
}

QRect Convert(const QRect& units, BaseUnits base)
{
    return {Scale(units.x(), base.x, 4), Scale(units.y(), base.y, 8), Scale(units.width(), base.x, 4),
            Scale(units.height(), base.y, 8)};
}

} // namespace

QRect DialogUnitsToPixels(const QRect& units, const QFont& font)
{
    return Convert(units, BaseUnitsOf(font));
}

// Each call scales again what it finds, so it may run only once per dialog.
void ApplyDialogUnits(QWidget& dialog)
{
    const BaseUnits base = BaseUnitsOf(dialog.font());
    for (QObject* child : dialog.children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow())
            widget->setGeometry(Convert(widget->geometry(), base));
    }
    dialog.setFixedSize(Convert(QRect(QPoint(0, 0), dialog.size()), base).size());
}

void FitDropDownList(QComboBox& list)
{
    // Read before the resize overwrites it: with 100 here, a box of 24 and entries of 16, 76 / 16
    // shows 4 entries.
    const int templateHeight = list.height();
    list.resize(list.width(), list.sizeHint().height());
    const int entryHeight = std::max(1, list.fontMetrics().height());
    list.setMaxVisibleItems(std::max(1, (templateHeight - list.height()) / entryHeight));
}

void FitStaticTexts(QWidget& dialog, int contentRight)
{
    const int right = DialogUnitsToPixels(QRect(0, 0, contentRight, 0), dialog.font()).width();
    for (QLabel* text : dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const int wanted = std::max(text->width(), text->sizeHint().width());
        // The limit applies last, so a text already reaching past it is cut back to it.
        text->resize(std::min(wanted, right - text->x()), text->height());
    }
}
