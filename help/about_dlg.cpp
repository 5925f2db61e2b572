#include "help/about_dlg.h"

#include "resources/dialog_units.h"
#include "resources/load_resource_copy.h"
#include "resources/resource_icon.h"
#include "ui_about_dlg.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

AboutDlg::AboutDlg(QWidget* parent)
    : QDialog(parent)
{
    Ui::AboutDlg ui;
    ui.setupUi(this);
    ApplyDialogUnits(*this);
    versionText = ui.versionText1008;

    // A static icon control takes the icon's own size, whatever the template says.
    const QPixmap icon = LoadResourceIcon(resourceIcon);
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
