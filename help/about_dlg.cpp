/*
 * Builds the About box from its form. The constructor creates the controls, copies their pointers
 * into the fields and only then uses those for the icon, the OK button and the version text.
 */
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
    DoDataExchange(ui);

    // A static icon control takes the icon's own size, whatever the template says.
    const QPixmap pixmap = LoadResourceIcon(resourceIcon);
    icon->setPixmap(pixmap);
    // A null pixmap leaves the label at its template size.
    if (!pixmap.isNull())
        icon->resize(pixmap.size());

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    OnInitDialog();
}

// The form object is a local of the constructor, so the pointers must be copied out before it
// goes.
void AboutDlg::DoDataExchange(const Ui::AboutDlg& ui)
{
    icon = ui.icon;
    versionText = ui.versionText;
    okButton = ui.okButton;
}

void AboutDlg::OnInitDialog()
{
    versionText->setText(QStringLiteral("RavelinTessaro Version 1.2"));
}
