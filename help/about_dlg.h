#pragma once

#include <QDialog>

namespace Ui {
class AboutDlg;
}

class QLabel;
class QPushButton;

// The About box: the program's name and version, the maker's notice and Qt's, ended by OK,
// Escape or the close box. Opens centred over its parent.
class AboutDlg : public QDialog {
public:
    explicit AboutDlg(QWidget* parent = nullptr);

private:
    // Binds the template's controls to the fields below, once.
    void DoDataExchange(const Ui::AboutDlg& ui);
    void OnInitDialog();

    QLabel* icon = nullptr;
    QLabel* versionText = nullptr;
    QLabel* qtNoticeText = nullptr;
    QPushButton* okButton = nullptr;
};
