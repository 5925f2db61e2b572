#pragma once

#include <QFont>
#include <QRect>

class QComboBox;
class QWidget;

// Converts dialog units to pixels with a font's metrics, as dialog templates are laid out:
// a horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height, so a layout keeps its proportions at any font size and scale.
[[nodiscard]] QRect DialogUnitsToPixels(const QRect& units, const QFont& font);

// Takes the geometry of `dialog` and of its direct child widgets as dialog units (as the .ui
// templates give them) and turns it into pixels with the dialog's font. The dialog's size
// becomes fixed.
void ApplyDialogUnits(QWidget& dialog);

// A drop-down list's height in a template includes its open list: the closed box takes its
// natural height, and the open list shows as many entries as fit in the rest.
void FitDropDownList(QComboBox& list);

// Template texts were measured with a narrower font than most here: a text of `dialog` that
// does not fit takes the room up to `contentRight`, in dialog units.
void FitStaticTexts(QWidget& dialog, int contentRight);
