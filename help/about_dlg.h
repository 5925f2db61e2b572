#pragma once

#include <QDialog>

class QLabel;

// The About box: the program's name and version and the maker's notice, ended by OK,
// Escape or the close box. Opens centred over its parent.
class AboutDlg : public QDialog {
public:
    explicit AboutDlg(QWidget* parent = nullptr);

private:
    void OnInitDialog();

    QLabel* versionText = nullptr;
};
