#include "help/about_dlg.h"

#include "resources/dialog_units.h"
#include "resources/load_resource_copy.h"
#include "resources/resource_icon.h"
#include "ui_about_dlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QtGlobal>

namespace {

// The LGPL asks a program that shows its own notice to show the library's beside it, with
// where its licence texts are: the release's folder on Windows, the system's Qt package here.
QString QtNotice()
{
#ifdef _WIN32
    const QString texts = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                                   QStringLiteral("/licenses"));
#else
    const QString texts = QStringLiteral("/usr/share/doc/libqt6core6/copyright");
#endif
    return QStringLiteral("Uses Qt %1, © The Qt Company Ltd. and other contributors, under the "
                          "GNU LGPL version 3. Licence texts:\n%2")
        .arg(QString::fromLatin1(qVersion()), texts);
}

}  // namespace

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent)
{
    Ui::AboutDlg ui;
    ui.setupUi(this);
    ApplyDialogUnits(*this);
    DoDataExchange(ui);

    // A static icon control takes the system's icon size, whatever the template says, drawn
    // from the image made for the screen's pixels.
    const QIcon image = LoadResourceIcon(resourceIcon);
    if (!image.isNull()) {
        const QSize iconSize(32, 32);
        icon->setPixmap(image.pixmap(iconSize, devicePixelRatioF()));
        icon->resize(iconSize);
    }

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    OnInitDialog();
}

void AboutDlg::DoDataExchange(const Ui::AboutDlg& ui)
{
    icon = ui.icon;
    versionText = ui.versionText;
    qtNoticeText = ui.qtNoticeText;
    okButton = ui.okButton;
}

void AboutDlg::OnInitDialog()
{
    versionText->setText(QStringLiteral("RavelinTessaro Version 1.2"));
    qtNoticeText->setText(QtNotice());
    // A long program folder takes more lines: the box grows to hold them.
    const int missing =
        qtNoticeText->heightForWidth(qtNoticeText->width()) - qtNoticeText->height();
    if (missing > 0) {
        qtNoticeText->resize(qtNoticeText->width(), qtNoticeText->height() + missing);
        setFixedSize(width(), height() + missing);
    }
}
