#include "resources/dialog_units.h"

#include <QByteArray>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRawFont>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <cstdint>

namespace {

struct BaseUnits {
    int x;
    int y;
};

std::uint16_t TableValue(const QByteArray& table, qsizetype offset)
{
    return qFromBigEndian<std::uint16_t>(table.constData() + offset);
}

// The font's height (its ascender and descender, as Windows takes them) at its pixel size, from
// its own tables: what the metrics say at one pixel a pixel, and also on a scaled screen, where
// wine at 144 and 192 DPI reported heights about a quarter short while the widths held.
int FontHeight(const QFont& font, const QFontMetrics& metrics)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray head = raw.fontTable("head");
    const QByteArray os2 = raw.fontTable("OS/2");
    // unitsPerEm at 18 of 'head', usWinAscent and usWinDescent at 74 and 76 of 'OS/2'.
    if (head.size() < 20 || os2.size() < 78 || TableValue(head, 18) == 0)
        return metrics.height();
    const double units = double(TableValue(os2, 74)) + TableValue(os2, 76);
    return qRound(QFontInfo(font).pixelSize() * units / TableValue(head, 18));
}

BaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    // Average width over the 52 letters, rounded to nearest.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, FontHeight(font, metrics)};
}

int Scale(int units, int base, int divisor)
{
    // Rounded to nearest, as the platform's MulDiv does.
    return (units * base + divisor / 2) / divisor;
}

QRect Convert(const QRect& units, BaseUnits base)
{
    return {Scale(units.x(), base.x, 4), Scale(units.y(), base.y, 8),
            Scale(units.width(), base.x, 4), Scale(units.height(), base.y, 8)};
}

}  // namespace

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
