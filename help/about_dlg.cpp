#include "help/about_dlg.h"

#include "help/dialog_units.h"
#include "ui_about_dlg.h"
#include "resources/load_resource_copy.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <cstdlib>

namespace {

// Resource type of an icon group, as the executable's resource table numbers it.
constexpr std::uint32_t resourceTypeIconGroup = 14;

QPixmap LoadIcon()
{
    std::uint32_t length = 0;
    std::uint8_t* copy = LoadResourceCopy(resourceIcon, length, resourceTypeIconGroup);
    QPixmap icon;
    if (copy != nullptr)
        icon.loadFromData(copy, length, "ICO");
    std::free(copy);
    return icon;
}

} // namespace

AboutDlg::AboutDlg(QWidget* parent)
    : QDialog(parent)
{
    Ui::AboutDlg ui;
    ui.setupUi(this);
    ApplyDialogUnits(*this);
    versionText = ui.versionText1008;

    // A static icon control takes the icon's own size, whatever the template says.
    const QPixmap icon = LoadIcon();
    ui.icon->setPixmap(icon);
    if (!icon.isNull())
        ui.icon->resize(icon.size());

    connect(ui.okButton1, &QPushButton::clicked, this, &QDialog::accept);
    OnInitDialog();
}

void AboutDlg::OnInitDialog()
{
    versionText->setText(QStringLiteral("RavelinTessaro Version 1.2"));
}
